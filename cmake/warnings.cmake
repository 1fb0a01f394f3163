# Compiler warnings, set on each of the project's own targets instead of for
# everything the directory builds; LIROVA_WERROR makes them errors. Called
# once at the end of the top-level list, so a target added anywhere gets them.
set(LIROVA_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow)
if(LIROVA_WERROR)
  list(APPEND LIROVA_WARNING_FLAGS -Werror)
endif()

function(lirova_set_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${LIROVA_WARNING_FLAGS})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    lirova_set_warnings(${child})
  endforeach()
endfunction()
