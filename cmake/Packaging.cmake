# Packages made by CPack from the install rules: `cpack -G DEB` in a build
# folder (scripts/package does it with the release flags). What any package
# says about Lintavo comes first; each platform's own settings follow.
set(CPACK_PACKAGE_NAME lintavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lintavo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download the PDF of a scientific paper by its DOI")
set(CPACK_PACKAGE_DESCRIPTION
    "Lintavo is a small desktop program for one who wants the PDF of a paper
and knows its DOI. It asks one of three mirror sites for the article page,
finds the address of the PDF in it, asks where to save the file and
downloads it there with a progress bar.
.
The file is put in place only when it has arrived whole and is a PDF, and
only verified TLS connections are used.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(LINTAVO_MAINTAINER "The Lintavo developers <${LINTAVO_CONTACT_EMAIL}>"
    CACHE STRING "Maintainer of the packages")

if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LINTAVO_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries come from dpkg-shlibdeps. Besides them the program needs
  # the system's certificate authorities to trust any mirror, a font with
  # Chinese glyphs for its texts and Qt's own Chinese translation.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, fonts-wqy-microhei, qttranslations5-l10n")
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
