# Compiler settings shared by every target of the project.
add_library(qn_options INTERFACE)
target_compile_options(qn_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2)
if(QN_WERROR)
  target_compile_options(qn_options INTERFACE -Werror)
endif()
if(QN_SANITIZE)
  target_compile_options(qn_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qn_options INTERFACE -fsanitize=address,undefined)
endif()

if(QN_TSAN)
  # ThreadSanitizer: the band pipeline's threads and what they share.
  target_compile_options(qn_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qn_options INTERFACE -fsanitize=thread)
endif()

if(QN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QN_FUZZ needs Clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  # Every library is instrumented for coverage; only the fuzz programs link
  # the fuzzing engine itself.
  target_compile_options(qn_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qn_options INTERFACE -fsanitize=address,undefined)
endif()

# The installation root as a compile-time constant of the settings library.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/PrinterRoot.h.in ${PROJECT_BINARY_DIR}/generated/PrinterRoot.h @ONLY)

# Include roots. Every header is included by its path from the top of the tree
# ("engine/setup/EngineContext.h"), but a library of the layers sees only its
# own directory and those of the libraries it links: each library's directory
# is linked into a root of its own, build/include/<library>/<path>, which is
# all the library passes on. An include against the layers (tools/check-layers.sh)
# then fails to compile instead of quietly working.
function(qn_include_root target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Tools and tests stand above every layer and may include any header of the
# tree (what they may call is still what they link).
add_library(qn_source_root INTERFACE)
target_include_directories(qn_source_root INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

# Static library `name` of the layers from the calling directory: `SOURCES`
# (relative to it), the libraries it builds on in `DEPENDS`, each a layer
# made before it (cmake/LayerTable.cmake records it for the layer check).
function(qn_layer_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  qn_include_root(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC qn_options ${L_DEPENDS})
  qn_register_layer(${name})
endfunction()

# The same with every .cpp file of the calling directory whose name does not
# match `EXCLUDE`.
function(qn_glob_library name)
  cmake_parse_arguments(L "" "EXCLUDE" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  qn_layer_library(${name} SOURCES ${sources} DEPENDS ${L_DEPENDS})
endfunction()

# Adds a static library of the tools with the shared options.
function(qn_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC qn_options)
endfunction()
