# rz_add_library(<name> SOURCES ... [LIBS ...])
#   One static library per folder of src/; the folder is its include root.
function(rz_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# rz_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DATABASE])
#   A Qt Test executable registered with CTest. Widget tests run on the offscreen
#   platform. DATABASE marks a test that needs the throwaway PostgreSQL server that
#   scripts/test starts (its address comes from the RZ_TEST_PG* environment variables).
function(rz_add_test name)
  cmake_parse_arguments(ARG "DATABASE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${ARG_LABELS})
  if(ARG_DATABASE)
    list(APPEND labels database)
  else()
    list(APPEND labels unit)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
