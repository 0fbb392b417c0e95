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
  if(PAPPL_FOUND)
    set(QN_PAPPL_FOUND ON)
  else()
    message(STATUS "PAPPL development files not found (libpappl-dev): the Printer Application is not built")
  endif()
endif()
