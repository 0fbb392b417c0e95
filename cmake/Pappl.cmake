# The Printer Application (printer-app/) is built on PAPPL (libpappl-dev).
# Without it the rest of the tree still builds, and the application's tests
# say why they cannot run.
option(QN_BUILD_PRINTER_APP "Build the Printer Application quarnel-printer-app (PAPPL)" ON)
set(QN_PAPPL_FOUND OFF)
if(QN_BUILD_PRINTER_APP)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(PAPPL QUIET IMPORTED_TARGET pappl)
  endif()
  # The application checks passwords itself, through PAM (libpam0g-dev).
  find_path(QN_PAM_INCLUDE_DIR security/pam_appl.h)
  find_library(QN_PAM_LIBRARY pam)
  if(PAPPL_FOUND AND QN_PAM_INCLUDE_DIR AND QN_PAM_LIBRARY)
    set(QN_PAPPL_FOUND ON)
  else()
    message(STATUS "PAPPL or PAM development files not found (libpappl-dev, libpam0g-dev): the Printer Application is not built")
  endif()
endif()
