# Each target under src/ exports only the include root of its own folder, so
# that a target sees the headers of the folders it links and of no others:
# "music/song.h" is found by whoever links lirova_music, and an include of a
# layer not linked fails to compile. The root is made at configure time in
# the build tree: <build>/include_roots/<folder>/<folder>/ holds a link to
# each header of the folder (not of its subfolders: ui/ does not export
# ui/qt/). Targets of one folder share its root. A module, which exports
# nothing, takes its folder's root as PRIVATE.
function(lirova_export_headers target)
  set(scope PUBLIC)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${PROJECT_BINARY_DIR}/include_roots/${root_name})
  get_property(made GLOBAL PROPERTY LIROVA_INCLUDE_ROOT_${root_name})
  if(NOT made)
    set_property(GLOBAL PROPERTY LIROVA_INCLUDE_ROOT_${root_name} TRUE)
    # A header added or removed makes the build configure again.
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
