# The Debian package quarnel-qx-driver (make package, tools/package.sh): the
# install tree of a build configured for it, packed by CPack's DEB generator.
#
# The package holds exactly what `cmake --install` puts onto the system, with
# the installed paths compiled in: the programs under /usr, the model files
# under QN_PRINTER_ROOT (the root the programs read and write, which the
# package cannot move), the CUPS filter and the PPDs where CUPS looks. On top
# of that come the files of a Debian package: the documentation directory
# (copyright, changelog, README), compressed manual pages (man/), the lintian
# overrides with the reasons for each, the list of configuration files and a
# postrm script.
set(QN_PACKAGE_NAME quarnel-qx-driver)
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
install(FILES ${packaging_dir}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME ${QN_PACKAGE_NAME})

# The models' resource files are configuration files: inkconfig changes them,
# and dpkg keeps a changed one on upgrade and removal (see the note in
# postrm.in on the files inkconfig makes beside them).
set(conffiles "")
set(QN_PACKAGE_MODEL_DIRS "")
foreach(display_name IN LISTS QN_FAMILY_MODELS)
  string(TOLOWER ${display_name} dir)
  string(APPEND conffiles "${QN_PRINTER_ROOT}/${dir}/inf/qn${dir}rc\n")
  list(APPEND QN_PACKAGE_MODEL_DIRS ${dir})
endforeach()
list(JOIN QN_PACKAGE_MODEL_DIRS " " QN_PACKAGE_MODEL_DIRS)
file(CONFIGURE OUTPUT ${package_out}/control/conffiles CONTENT "${conffiles}")
configure_file(${packaging_dir}/postrm.in ${package_out}/control/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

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
model, so that the printers can be added to CUPS; and the print preview
inkview, which decodes a command stream into a picture of the print.")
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-daemon, cups-filters, ghostscript")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_out}/control/conffiles ${package_out}/control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed as on the system: the absolute destinations (the model root, the
# CUPS directories) go into the package's tree through DESTDIR, never onto
# the building machine.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
