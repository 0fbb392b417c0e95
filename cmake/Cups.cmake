# The CUPS driver (cups/rastertoqx and the PPDs of data/) needs the CUPS
# development files. Without them the rest of the tree still builds, and the
# CUPS tests say why they cannot run.
option(QN_BUILD_CUPS "Build the CUPS driver (filter rastertoqx and the PPDs)" ON)
set(QN_CUPS_FOUND OFF)
if(QN_BUILD_CUPS)
  find_package(Cups QUIET)
  if(CUPS_FOUND)
    set(QN_CUPS_FOUND ON)
  else()
    message(STATUS "CUPS development files not found (libcups2-dev): the CUPS driver is not built")
  endif()
endif()

# Where CUPS looks for filters and PPDs: cups-config's server directory and
# data directory. Both are absolute, so an install puts them there whatever
# the prefix (DESTDIR is honoured).
find_program(QN_CUPS_CONFIG cups-config)
set(qn_cups_serverbin /usr/lib/cups)
set(qn_cups_datadir /usr/share/cups)
if(QN_CUPS_CONFIG)
  execute_process(COMMAND ${QN_CUPS_CONFIG} --serverbin OUTPUT_VARIABLE qn_cups_serverbin
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${QN_CUPS_CONFIG} --datadir OUTPUT_VARIABLE qn_cups_datadir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(qn_cups_filter_default "${qn_cups_serverbin}/filter")
set(qn_cups_ppd_default "${qn_cups_datadir}/model/quarnel")
if(QN_STAGE_INSTALL)
  set(qn_cups_filter_default ${QN_STAGE_DIR}/lib/cups/filter)
  set(qn_cups_ppd_default ${QN_STAGE_DIR}/share/cups/model/quarnel)
endif()
set(QN_CUPS_FILTER_DIR "${qn_cups_filter_default}" CACHE PATH "Installation directory of the CUPS filter rastertoqx")
set(QN_CUPS_PPD_DIR "${qn_cups_ppd_default}" CACHE PATH "Installation directory of the PPDs (a directory lpinfo -m lists)")
