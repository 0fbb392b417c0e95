# The layer table of the build: every library of the layers (made with
# qn_layer_library) with its directory and the layer libraries it links, in
# the order the libraries are made, bottom first; the build-tree directories
# of headers generated for a layer; and the directories of layers that this
# build leaves out. qn_write_layer_table writes it to <build>/layers.txt at
# the end of the configure step, and tools/check-layers.sh checks every
# include of the tree against it, so the check and the link graph are one.
#
#   layer <library> <directory> <linked layer library>...
#   generated <library> <absolute directory>
#   not-built <directory> <reason>

# Records `name`, a library of the calling directory, as the next layer up.
function(qn_register_layer name)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY QN_LAYER_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY QN_LAYER_DIR ${dir})
endfunction()

# A layer directory that this configuration does not build (its code is then
# not checked, and the table says why).
function(qn_layer_not_built dir reason)
  string(REPLACE "\n" " " reason "${reason}")
  set_property(GLOBAL APPEND PROPERTY QN_LAYERS_NOT_BUILT "${dir} ${reason}")
endfunction()

# The layer libraries among the targets that `lib` links directly.
function(qn_linked_layers lib out_var)
  get_target_property(links ${lib} LINK_LIBRARIES)
  set(layers "")
  foreach(link IN LISTS links)
    if(TARGET "${link}")
      get_target_property(dir ${link} QN_LAYER_DIR)
      if(dir)
        list(APPEND layers ${link})
      endif()
    endif()
  endforeach()
  set(${out_var} ${layers} PARENT_SCOPE)
endfunction()

# Include directories that `lib` passes on which hold generated headers: the
# ones in the build tree, other than the include roots of the layers.
function(qn_generated_include_dirs lib out_var)
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set(generated "")
  foreach(dir IN LISTS dirs)
    string(FIND "${dir}/" "${PROJECT_BINARY_DIR}/" in_build)
    string(FIND "${dir}/" "${PROJECT_BINARY_DIR}/include/" in_roots)
    if(in_build EQUAL 0 AND NOT in_roots EQUAL 0 AND NOT dir MATCHES "\\$<")
      list(APPEND generated ${dir})
    endif()
  endforeach()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()

function(qn_write_layer_table)
  get_property(layers GLOBAL PROPERTY QN_LAYER_LIBRARIES)
  get_property(not_built GLOBAL PROPERTY QN_LAYERS_NOT_BUILT)
  set(text "# The layers of this build, bottom first (cmake/LayerTable.cmake); read by tools/check-layers.sh\n")
  foreach(lib IN LISTS layers)
    get_target_property(dir ${lib} QN_LAYER_DIR)
    qn_linked_layers(${lib} linked)
    list(JOIN linked " " linked)
    string(STRIP "layer ${lib} ${dir} ${linked}" row)
    string(APPEND text "${row}\n")
  endforeach()
  foreach(lib IN LISTS layers)
    qn_generated_include_dirs(${lib} generated)
    foreach(dir IN LISTS generated)
      string(APPEND text "generated ${lib} ${dir}\n")
    endforeach()
  endforeach()
  foreach(row IN LISTS not_built)
    string(APPEND text "not-built ${row}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layers.txt CONTENT "${text}" @ONLY)
endfunction()
