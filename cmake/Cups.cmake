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

# Where the CUPS driver is installed. For the prefix /usr these are the
# directories CUPS itself looks in (cups-config's server directory and data
# directory: /usr/lib/cups/filter and /usr/share/cups/model); for any other
# prefix the same directories below that prefix, so that an install into a
# scratch prefix stays inside it. Either may be set explicitly: a relative
# path lies below the prefix, an absolute one is taken as it stands (for
# example CUPS' own directories for a driver installed under /usr/local).
# Left empty they follow the prefix, also when it changes later.
find_program(QN_CUPS_CONFIG cups-config)
set(qn_cups_serverbin /usr/lib/cups)
set(qn_cups_datadir /usr/share/cups)
if(QN_CUPS_CONFIG)
  execute_process(COMMAND ${QN_CUPS_CONFIG} --serverbin OUTPUT_VARIABLE qn_cups_serverbin
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${QN_CUPS_CONFIG} --datadir OUTPUT_VARIABLE qn_cups_datadir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(QN_CUPS_FILTER_DIR "" CACHE PATH
    "Installation directory of the CUPS filter rastertoqx (empty: CUPS' own for the prefix /usr, else <prefix>/lib/cups/filter)")
set(QN_CUPS_PPD_DIR "" CACHE PATH
    "Installation directory of the PPDs, a directory lpinfo -m lists (empty: CUPS' own for the prefix /usr, else <prefix>/share/cups/model/quarnel)")

# The directory `var` names, as an absolute path: the explicit setting, or
# `cups_default` for the prefix /usr, or `prefix_default` below any other.
function(qn_cups_install_dir var cups_default prefix_default)
  cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
  if(NOT "${${var}}" STREQUAL "")
    cmake_path(ABSOLUTE_PATH ${var} BASE_DIRECTORY "${prefix}" NORMALIZE OUTPUT_VARIABLE dir)
  elseif(prefix STREQUAL "/usr")
    set(dir "${cups_default}")
  else()
    set(dir "${prefix}/${prefix_default}")
  endif()
  string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
  # A normal variable of the same name, seen by the whole tree in place of
  # the (possibly empty) setting.
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()
qn_cups_install_dir(QN_CUPS_FILTER_DIR "${qn_cups_serverbin}/filter" lib/cups/filter)
qn_cups_install_dir(QN_CUPS_PPD_DIR "${qn_cups_datadir}/model/quarnel" share/cups/model/quarnel)
if(QN_CUPS_FOUND)
  message(STATUS "CUPS driver: filter in ${QN_CUPS_FILTER_DIR}, PPDs in ${QN_CUPS_PPD_DIR}")
endif()
