# The Debian package quarnel-qx-driver (make package, tools/package.sh): the
# install tree of a build configured for it, packed by CPack's DEB generator.
#
# The package holds what `cmake --install` puts onto the system, with the
# installed paths compiled in: the programs under /usr, the CUPS filter and
# the PPDs where CUPS looks, and every model's files in the package's data
# directory /usr/share/quarnel-qx-driver/models/<model>/. The model root
# QN_PRINTER_ROOT, where the programs read and write the model files, lies
# under /usr/local, which a package may not fill itself: the maintainer
# scripts lay it out (packaging/postinst.in) and clear it again
# (packaging/postrm.in). On top of that come the files of a Debian package:
# the documentation directory (copyright, changelog, README) and compressed
# manual pages (man/).
#
# Pieces of the driver that need steps of their own on the installed system (a
# service, say) add their maintainer-script steps to the scripts named in
# QN_PACKAGE_SCRIPTS.
set(QN_PACKAGE_CONTACT
    "Quarnel QX driver maintainers <maintainers@users.noreply.c-seed-ca0dbaa9.example>")
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(package_out ${PROJECT_BINARY_DIR}/packaging)

# A package of a tree that reads its models somewhere else than where the
# package puts them, or that lacks a part, would install and then not work.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "QN_DEBIAN_PACKAGE: the package installs under /usr; configure with "
                      "CMAKE_INSTALL_PREFIX=/usr (tools/package.sh does)")
endif()
foreach(dir QN_PRINTER_ROOT QN_CUPS_FILTER_DIR QN_CUPS_PPD_DIR)
  string(FIND "${${dir}}/" "${PROJECT_BINARY_DIR}/" in_build)
  if(NOT IS_ABSOLUTE "${${dir}}" OR in_build EQUAL 0)
    message(FATAL_ERROR "QN_DEBIAN_PACKAGE: ${dir} (${${dir}}) must be an absolute path of the "
                        "installed system, not of the build tree")
  endif()
endforeach()
if(NOT QN_CUPS_FOUND OR NOT QN_BUILD_TOOLS)
  message(FATAL_ERROR "QN_DEBIAN_PACKAGE: the package holds the CUPS driver and inkview; it needs "
                      "the CUPS development files (libcups2-dev) and QN_BUILD_TOOLS=ON")
endif()
if(NOT TARGET quarnel-printer-app)
  message(FATAL_ERROR "QN_DEBIAN_PACKAGE: the package holds the Printer Application; it needs "
                      "PAPPL and PAM (libpappl-dev, libpam0g-dev)")
endif()

# The changelog's newest entry names the version the package gets.
file(STRINGS ${packaging_dir}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${QN_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is no entry of ${QN_PACKAGE_NAME}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is version ${CMAKE_MATCH_1}, the "
                      "project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()

# Documentation: compressed as Debian keeps it (gzip -9n: no name, no time,
# so that the same sources give the same bytes).
set(doc_files ${packaging_dir}/copyright)
foreach(source ${packaging_dir}/changelog ${PROJECT_SOURCE_DIR}/README.md)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${package_out}/${name}.gz
    COMMAND gzip -9n -c ${source} > ${package_out}/${name}.gz
    DEPENDS ${source}
    VERBATIM)
  list(APPEND doc_files ${package_out}/${name}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${package_out}/changelog.gz ${package_out}/README.md.gz)
install(FILES ${doc_files} DESTINATION share/doc/${QN_PACKAGE_NAME})

# The Printer Application's service: its systemd unit where Debian 12 keeps
# the units of packages, and the PAM service that checks the administrators'
# passwords (a configuration file of the package, listed in conffiles).
set(QN_APP_NAME quarnel-printer-app)
set(QN_APP_SERVICE ${QN_APP_NAME}.service)
set(QN_APP_PROGRAM ${CMAKE_INSTALL_PREFIX}/sbin/${QN_APP_NAME})
set(QN_APP_STATE_DIR /var/lib/${QN_APP_NAME})
configure_file(${packaging_dir}/${QN_APP_SERVICE}.in ${package_out}/${QN_APP_SERVICE} @ONLY)
install(FILES ${package_out}/${QN_APP_SERVICE} DESTINATION /lib/systemd/system)
install(FILES ${packaging_dir}/${QN_APP_NAME}.pam DESTINATION /etc/pam.d RENAME ${QN_APP_NAME})
file(WRITE ${package_out}/control/conffiles "/etc/pam.d/${QN_APP_NAME}\n")

# The maintainer scripts, made from packaging/<script>.in with the paths and
# names of this build.
set(QN_PACKAGE_MODEL_DIRS "")
foreach(display_name IN LISTS QN_FAMILY_MODELS)
  string(TOLOWER ${display_name} dir)
  list(APPEND QN_PACKAGE_MODEL_DIRS ${dir})
endforeach()
list(JOIN QN_PACKAGE_MODEL_DIRS " " QN_PACKAGE_MODEL_DIRS)
set(QN_PACKAGE_MODELS_DIR ${CMAKE_INSTALL_PREFIX}/${QN_MODEL_FILES_DESTINATION})
# The PPDs as lpinfo -m names them ("quarnel/qx121.ppd"): their directory
# below CUPS' model directory.
file(RELATIVE_PATH QN_PACKAGE_PPD_PREFIX ${qn_cups_datadir}/model ${QN_CUPS_PPD_DIR})
# The manufacturer the PPDs name in their NickName ("Quarnel QX121,
# rastertoqx 1.0"), by which postinst knows the queues made from them.
set(QN_PACKAGE_PPD_MAKE Quarnel)
set(QN_PACKAGE_SCRIPTS postinst prerm postrm)
set(package_scripts "")
foreach(script IN LISTS QN_PACKAGE_SCRIPTS)
  configure_file(${packaging_dir}/${script}.in ${package_out}/control/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND package_scripts ${package_out}/control/${script})
endforeach()
list(APPEND package_scripts ${package_out}/control/conffiles)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QN_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "driver for the Quarnel QX101 to QX141 colour inkjet printers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Linux back end of the driver for the 41 Quarnel QX colour inkjet
printers: the print filter inkfilter, which turns PPM pages into the
printer's command stream; the settings tool inkconfig, installed once per
model as inkconfigqx101 to inkconfigqx141; every model's files under
${QN_PRINTER_ROOT}; the CUPS filter rastertoqx with one PPD per
model, so that the printers can be added to CUPS; the print preview
inkview, which decodes a command stream into a picture of the print; and
the IPP Everywhere Printer Application quarnel-printer-app with its
systemd service, which makes the printers driverless ones for every IPP
client (CUPS, desktops, phones) and has a web page for their settings.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs' shared libraries come from dpkg-shlibdeps. The CUPS route
# needs more at run time: the scheduler that runs rastertoqx (cups-daemon),
# and the renderers that turn a document into the CUPS raster the PPDs ask
# for (cups-filters: pdftopdf, pdftoraster, gstoraster, imagetoraster,
# texttopdf), gstoraster through Ghostscript. The client programs that add a
# queue and print (lpadmin, lp) are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts keep the resource files with ucf, which asks
# through debconf.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "cups-daemon, cups-filters, ghostscript, ucf, debconf (>= 0.5) | debconf-2.0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed as on the system: the absolute destinations (the CUPS
# directories) go into the package's tree through DESTDIR, never onto the
# building machine.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
