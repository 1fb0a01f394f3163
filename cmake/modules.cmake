# The program's modules: shared libraries it opens on first use from
# <folder of the executable>/../lib/lirova (src/modules/module_loader.h). The
# build tree keeps the install's layout, bin/lirova and lib/lirova/*.so, so
# that the program finds them wherever it runs from.
set(LIROVA_BUILD_MODULE_DIR ${PROJECT_BINARY_DIR}/lib/lirova)

function(lirova_add_module target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${LIROVA_BUILD_MODULE_DIR})
  # Its own folder's headers; a module links no library of the program.
  lirova_export_headers(${target} PRIVATE)
endfunction()

# Linked into programs that run from elsewhere in the build tree (tests,
# benchmarks), so that they find the build's modules; never into the program.
add_library(lirova_build_modules OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/build_modules.cpp)
target_compile_definitions(lirova_build_modules PRIVATE LIROVA_BUILD_MODULE_DIR="${LIROVA_BUILD_MODULE_DIR}")
