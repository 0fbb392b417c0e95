# Compiler settings shared by every target of the project.
add_library(qn_options INTERFACE)
target_include_directories(qn_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_options(qn_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2)
if(QN_WERROR)
  target_compile_options(qn_options INTERFACE -Werror)
endif()
if(QN_SANITIZE)
  target_compile_options(qn_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qn_options INTERFACE -fsanitize=address,undefined)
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

# Adds a static library of the project with the shared options.
function(qn_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC qn_options)
endfunction()

# Static library from every .cpp file of the calling directory whose name does
# not match `exclude` (an empty directory gives an interface library, so that
# the tree configures while a unit is still being written).
function(qn_glob_library name exclude)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(exclude)
    list(FILTER sources EXCLUDE REGEX "${exclude}")
  endif()
  if(sources)
    qn_add_library(${name} ${sources})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE qn_options)
  endif()
endfunction()

# Links `name` against `deps`, whichever kind of library `name` is.
function(qn_link name)
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
