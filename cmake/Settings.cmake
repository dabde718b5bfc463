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
if(LINTAVO_CONTACT_EMAIL MATCHES "[\"\\\\]")
  message(FATAL_ERROR "LINTAVO_CONTACT_EMAIL must not contain quotes or backslashes.")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/lintavo_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/lintavo_settings.h @ONLY)
