# The Windows installer: `cpack` in the build folder makes
# lintavo-<version>-win64.exe with NSIS. Next to lintavo.exe go the DLLs it
# loads (Qt, OpenSSL, the compiler's runtime) and the Qt plugins that draw
# the window, so it runs on a Windows without anything else installed.
set(LINTAVO_WINDOWS_BIN bin)

foreach(module Core Gui Widgets Network)
  install(FILES $<TARGET_FILE:Qt5::${module}> DESTINATION ${LINTAVO_WINDOWS_BIN})
endforeach()
install(FILES $<TARGET_FILE:Qt5::QWindowsIntegrationPlugin>
        DESTINATION ${LINTAVO_WINDOWS_BIN}/platforms)
install(FILES $<TARGET_FILE:Qt5::QWindowsVistaStylePlugin>
        DESTINATION ${LINTAVO_WINDOWS_BIN}/styles)

# Qt's own texts in Chinese (buttons of the message boxes, the command line's
# help), in bin/translations: qt.conf makes bin Qt's folder, whatever folder
# the user installs into. scripts/windows puts the file beside the Windows Qt.
set(LINTAVO_QT_TRANSLATION ${LINTAVO_WINDOWS_DEPS}/qt/translations/qtbase_zh_CN.qm)
if(NOT EXISTS ${LINTAVO_QT_TRANSLATION})
  message(FATAL_ERROR "${LINTAVO_QT_TRANSLATION} is missing; scripts/windows copies it there "
                      "from Debian's qttranslations5-l10n")
endif()
install(FILES ${LINTAVO_QT_TRANSLATION} DESTINATION ${LINTAVO_WINDOWS_BIN}/translations)
file(WRITE ${CMAKE_BINARY_DIR}/qt.conf "[Paths]\nPrefix=.\n")
install(FILES ${CMAKE_BINARY_DIR}/qt.conf DESTINATION ${LINTAVO_WINDOWS_BIN})

# Qt's network module loads OpenSSL, which the build found beside Qt.
foreach(dll libssl-3-x64.dll libcrypto-3-x64.dll)
  string(MAKE_C_IDENTIFIER ${dll} var)
  find_file(LINTAVO_${var} ${dll} PATH_SUFFIXES bin)
  if(NOT LINTAVO_${var})
    message(FATAL_ERROR "${dll} was not found beside the Windows build of Qt")
  endif()
  install(FILES ${LINTAVO_${var}} DESTINATION ${LINTAVO_WINDOWS_BIN})
endforeach()

# The compiler's own runtime, wherever its installation keeps it.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler's runtime ${dll} was not found")
  endif()
  install(FILES ${found} DESTINATION ${LINTAVO_WINDOWS_BIN})
endforeach()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME lintavo)
# The publisher of the uninstall entry, as lintavo.exe's properties name it.
set(CPACK_PACKAGE_VENDOR "${LINTAVO_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fetches the PDF of a paper from its DOI")
set(CPACK_PACKAGE_FILE_NAME lintavo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Lintavo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Lintavo)
set(CPACK_NSIS_PACKAGE_NAME Lintavo)
set(CPACK_NSIS_DISPLAY_NAME Lintavo)
# The Start-menu entry's description, which Windows' search reads too.
set(CPACK_LINTAVO_SHORTCUT_DESCRIPTION "Lintavo 论文下载助手")
# A 64-bit installer for a 64-bit program: it runs where 32-bit programs cannot
# (a Wine without its 32-bit half, say) and is Unicode throughout.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The program's own icon (cmake/WindowsProgram.cmake), made by the build.
set(CPACK_NSIS_MUI_ICON ${LINTAVO_WINDOWS_ICON})
set(CPACK_NSIS_MUI_UNIICON ${LINTAVO_WINDOWS_ICON})
# Signed with the certificate scripts/sign-windows is given: the program
# once staged, the uninstaller and the installer as NSIS writes them.
option(LINTAVO_WINDOWS_SIGN "Sign lintavo.exe, the uninstaller and the installer" OFF)
if(LINTAVO_WINDOWS_SIGN)
  find_program(LINTAVO_OSSLSIGNCODE osslsigncode REQUIRED)
  set(CPACK_LINTAVO_SIGNER ${PROJECT_SOURCE_DIR}/scripts/sign-windows)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignStaged.cmake)
endif()
# Lintavo's own installer script (cmake/nsis/NSIS.template.in) instead of
# CPack's: the choice between all users and the installing user alone, doi:
# links, one Start-menu entry.
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
include(CPack)
