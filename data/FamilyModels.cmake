# QN_FAMILY_MODELS: the display names of the family's models (QX101 ...), in
# the order of the family table (family/Family.h), for the rules that name
# every model's files (data/, man/, packaging/). Each model's directory name
# is its display name in lower case. CMake reads them from the table itself:
# data/gen/ModelList.cpp is compiled and run when the tree is configured, and
# again whenever family/Family.h changes.
set(qn_model_list_dir ${PROJECT_BINARY_DIR}/family-models)
try_run(qn_model_list_ran qn_model_list_built ${qn_model_list_dir}
        ${PROJECT_SOURCE_DIR}/data/gen/ModelList.cpp
        CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}"
        CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
        COMPILE_OUTPUT_VARIABLE qn_model_list_log
        RUN_OUTPUT_VARIABLE QN_FAMILY_MODELS)
if(NOT qn_model_list_built OR NOT qn_model_list_ran EQUAL 0 OR QN_FAMILY_MODELS STREQUAL "")
  message(FATAL_ERROR "data/gen/ModelList.cpp: cannot list the family's models:\n${qn_model_list_log}")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/family/Family.h ${PROJECT_SOURCE_DIR}/data/gen/ModelList.cpp)
