# What makes lintavo.exe a Windows program of its own: its icon (the sizes
# make_icon.py draws, the largest PNG-compressed), the version and copyright
# its properties show, and its manifest. The installer shows the same icon.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LINTAVO_WINDOWS_ICON ${CMAKE_BINARY_DIR}/lintavo-windows.ico)
set(LINTAVO_WINDOWS_MANIFEST ${CMAKE_BINARY_DIR}/lintavo.exe.manifest)

function(lintavo_windows_program target)
  set(resources ${PROJECT_SOURCE_DIR}/resources)
  set(drawn)
  foreach(size 16 24 32 48 64 256)
    list(APPEND drawn ${resources}/hicolor/${size}x${size}/apps/lintavo.png)
  endforeach()
  add_custom_command(
    OUTPUT ${LINTAVO_WINDOWS_ICON}
    COMMAND ${Python3_EXECUTABLE} ${resources}/make_windows_icon.py ${resources}/hicolor
            ${LINTAVO_WINDOWS_ICON}
    DEPENDS ${resources}/make_windows_icon.py ${drawn}
    VERBATIM)

  # The copyright line and its holder come from cmake/Copyright.cmake.
  configure_file(${resources}/lintavo.exe.manifest.in ${LINTAVO_WINDOWS_MANIFEST} @ONLY)
  configure_file(${resources}/lintavo.rc.in ${CMAKE_BINARY_DIR}/lintavo.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/lintavo.rc PROPERTIES OBJECT_DEPENDS
                              "${LINTAVO_WINDOWS_ICON};${LINTAVO_WINDOWS_MANIFEST}")
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/lintavo.rc)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
