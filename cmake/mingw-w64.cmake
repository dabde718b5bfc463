# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and Qt need). LINTAVO_WINDOWS_DEPS names the folder with
# the Windows builds of Qt (qt/) and OpenSSL (openssl/); scripts/windows
# passes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LINTAVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LINTAVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINTAVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LINTAVO_MINGW}-windres)

if(NOT LINTAVO_WINDOWS_DEPS AND DEFINED ENV{LINTAVO_WINDOWS_DEPS})
  set(LINTAVO_WINDOWS_DEPS $ENV{LINTAVO_WINDOWS_DEPS})
endif()
# try_compile projects read this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINTAVO_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${LINTAVO_WINDOWS_DEPS}/qt ${LINTAVO_WINDOWS_DEPS}/openssl
                         /usr/${LINTAVO_MINGW})
# Programs run on this machine (openssl for the test certificates); the rest
# is for Windows and must come from the cross folders only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run-under-wine)
