# lirova_add_test: one test program (or one command) and its ctest labels.
#
#   lirova_add_test(NAME name
#                   [SOURCES file...] [LIBS target...] [PROGRAM target]
#                   [COMMAND arg...]
#                   LABELS unit|integration|slow [mariadb] [dbus]
#                   [FILTER gtest-filter]
#                   [ENVIRONMENT VAR=value...] [ENVIRONMENT_MODIFICATION op...]
#                   [PROPERTIES key value...] [DISCOVERY_TIMEOUT seconds])
#
# SOURCES builds the GoogleTest program PROGRAM (default NAME), linked with
# LIBS and seeing tests/ as an include root. Without COMMAND each of the
# program's tests becomes a ctest test (gtest_discover_tests; FILTER picks some
# of them, so that one program's slow cases can carry other labels than its
# quick ones: a second call names the same PROGRAM without SOURCES). With
# COMMAND, one ctest test NAME runs that command (a script, or the whole
# program under dbus-run-session).
#
# Labels: unit needs no socket, display server, bus, database or subprocess,
# and is quick; integration uses real servers, buses, windows (offscreen Qt),
# MariaDB or scripts; slow takes more than about five seconds and is never
# unit. ctest -L unit is the quick loop.
function(lirova_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;PROGRAM;FILTER;DISCOVERY_TIMEOUT"
                        "SOURCES;LIBS;COMMAND;LABELS;ENVIRONMENT;ENVIRONMENT_MODIFICATION;PROPERTIES")
  if(NOT T_NAME)
    message(FATAL_ERROR "lirova_add_test: NAME is required")
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lirova_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ("unit" IN_LIST T_LABELS OR "integration" IN_LIST T_LABELS OR "slow" IN_LIST T_LABELS))
    message(FATAL_ERROR "lirova_add_test(${T_NAME}): LABELS needs unit, integration or slow")
  endif()
  if("unit" IN_LIST T_LABELS AND ("integration" IN_LIST T_LABELS OR "slow" IN_LIST T_LABELS))
    message(FATAL_ERROR "lirova_add_test(${T_NAME}): a unit test is neither integration nor slow")
  endif()
  if(NOT T_PROGRAM)
    set(T_PROGRAM ${T_NAME})
  endif()

  if(T_SOURCES)
    add_executable(${T_PROGRAM} ${T_SOURCES})
    target_link_libraries(${T_PROGRAM} PRIVATE ${T_LIBS})
    target_include_directories(${T_PROGRAM} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  elseif(T_LIBS)
    message(FATAL_ERROR "lirova_add_test(${T_NAME}): LIBS without SOURCES")
  endif()

  if(T_COMMAND)
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
    if(T_ENVIRONMENT)
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    if(T_ENVIRONMENT_MODIFICATION)
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "${T_ENVIRONMENT_MODIFICATION}")
    endif()
    return()
  endif()
  if(NOT TARGET ${T_PROGRAM})
    message(FATAL_ERROR "lirova_add_test(${T_NAME}): no SOURCES, no COMMAND and no program ${T_PROGRAM}")
  endif()

  # Labels and environments are lists, which gtest_discover_tests flattens
  # into its PROPERTIES (a second variable would become a property name); so
  # they are set by a file of ours that ctest reads after the discovered names.
  set(list_var "lirova_tests_${T_NAME}")
  set(discovery TEST_LIST ${list_var})
  if(T_FILTER)
    list(APPEND discovery TEST_FILTER "${T_FILTER}")
  endif()
  if(T_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${T_DISCOVERY_TIMEOUT})
  else()
    # A sanitized Qt program can take a while just to list its tests on a busy machine.
    list(APPEND discovery DISCOVERY_TIMEOUT 60)
  endif()
  gtest_discover_tests(${T_PROGRAM} ${discovery})

  set(values "LABELS [==[${T_LABELS}]==]")
  if(T_ENVIRONMENT)
    string(APPEND values " ENVIRONMENT [==[${T_ENVIRONMENT}]==]")
  endif()
  if(T_ENVIRONMENT_MODIFICATION)
    string(APPEND values " ENVIRONMENT_MODIFICATION [==[${T_ENVIRONMENT_MODIFICATION}]==]")
  endif()
  foreach(value IN LISTS T_PROPERTIES)
    string(APPEND values " [==[${value}]==]")
  endforeach()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
  file(WRITE "${file}"
       "foreach(lirova_test IN LISTS ${list_var})\n  set_tests_properties(\"\${lirova_test}\" PROPERTIES ${values})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
