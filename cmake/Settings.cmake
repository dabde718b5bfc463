# The mirror sites and the contact address are build settings; they reach the
# code only through the generated lintavo_settings.h.
set(LINTAVO_SITE_A "https://a.lintavo.example/" CACHE STRING "Base URL of mirror site A")
set(LINTAVO_SITE_B "https://b.lintavo.example/" CACHE STRING "Base URL of mirror site B")
set(LINTAVO_SITE_C "https://c.lintavo.example/" CACHE STRING "Base URL of mirror site C")
set(LINTAVO_CONTACT_EMAIL "help@lintavo.example" CACHE STRING "Contact e-mail address shown in the window")

foreach(site LINTAVO_SITE_A LINTAVO_SITE_B LINTAVO_SITE_C)
  set(value "${${site}}")
  if(NOT value MATCHES "^https://[^/]+/(.*/)?$")
    message(FATAL_ERROR
      "${site} is \"${value}\": a mirror base URL must start with \"https://\", "
      "name a host and end with \"/\" (for example https://a.lintavo.example/).")
  endif()
  if(value MATCHES "[\"\\\\ ]")
    message(FATAL_ERROR "${site} must not contain quotes, backslashes or spaces.")
  endif()
endforeach()
# A build may keep the placeholders: each user can name the sites at run time.
set(placeholders "")
foreach(site LINTAVO_SITE_A LINTAVO_SITE_B LINTAVO_SITE_C)
  if("${${site}}" MATCHES "^https://[^/]*\\.example(:[0-9]+)?/")
    list(APPEND placeholders "${site}=${${site}}")
  endif()
endforeach()
if(placeholders)
  list(JOIN placeholders ", " placeholders)
  message(WARNING
    "Placeholder mirror sites (${placeholders}): downloads from them fail until real sites "
    "are set. Each user can set them in the window (its context menu, or Ctrl+,), which "
    "opens that dialog by itself on a click while the site is a placeholder, or in "
    "~/.config/Lintavo/lintavo.conf, under [sites] as a=, b=, c= (see README); or set them "
    "for this build with -DLINTAVO_SITE_A=https://host/ (and _B, _C).")
endif()
if(LINTAVO_CONTACT_EMAIL MATCHES "[\"\\\\]")
  message(FATAL_ERROR "LINTAVO_CONTACT_EMAIL must not contain quotes or backslashes.")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/lintavo_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/lintavo_settings.h @ONLY)
