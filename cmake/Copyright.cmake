# The LICENSE's name, its copyright line and who holds it: the about box,
# lintavo.exe's properties and the installer's publisher take them from here.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE LINTAVO_LICENSE LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE LINTAVO_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9-]+ " "" LINTAVO_COPYRIGHT_HOLDER
                     "${LINTAVO_COPYRIGHT}")
string(REPLACE "(c)" "©" LINTAVO_COPYRIGHT "${LINTAVO_COPYRIGHT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
