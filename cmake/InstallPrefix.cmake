# The programs have the installed paths compiled in: every model file is
# read and written under QN_PRINTER_ROOT, and the paths in the manual pages
# are those of the configured prefix. An install with another prefix
# (`cmake --install <build> --prefix X`) would leave the programs looking
# where nothing was installed, or, since the model root and any explicitly
# set CUPS directory are absolute, write into the running system while the
# rest goes to X. Such an install is refused before anything is written.
# DESTDIR is the way to stage an install elsewhere (the Debian package is
# made so): it moves every destination alike and changes no compiled path.
cmake_path(SET qn_configured_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" qn_configured_prefix "${qn_configured_prefix}")
install(CODE "
  cmake_path(SET qn_install_prefix NORMALIZE \"\${CMAKE_INSTALL_PREFIX}\")
  string(REGEX REPLACE \"(.)/$\" \"\\\\1\" qn_install_prefix \"\${qn_install_prefix}\")
  if(NOT qn_install_prefix STREQUAL \"${qn_configured_prefix}\")
    message(FATAL_ERROR \"This build is configured for the install prefix ${qn_configured_prefix} \"
      \"and cannot be installed with the prefix \${qn_install_prefix}: its programs have the \"
      \"paths of the configured prefix compiled in and read and write their model files \"
      \"in ${QN_PRINTER_ROOT}. Configure a build with -DCMAKE_INSTALL_PREFIX=\${qn_install_prefix} \"
      \"(and QN_PRINTER_ROOT for the model files) to install there, or stage this one with \"
      \"DESTDIR=<directory> cmake --install <build>. Nothing was installed.\")
  endif()
")
