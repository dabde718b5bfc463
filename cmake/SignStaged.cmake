# CPack runs this once the files are staged and before NSIS packs them:
# lintavo.exe is signed there, the build's own copy left as it is.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*lintavo.exe")
if(NOT programs)
  message(FATAL_ERROR "No lintavo.exe staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_LINTAVO_SIGNER}" "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Signing ${program} failed")
  endif()
endforeach()
