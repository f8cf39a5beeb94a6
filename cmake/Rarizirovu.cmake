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
#   scripts/test starts (its address comes from the RZ_TEST_PG* environment variables);
#   such a test runs twice, as <name> through QPSQL and as <name>_odbc through QODBC with
#   PostgreSQL's ODBC driver (RZ_TEST_DRIVER, see tests/common/TestDatabase.h).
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
  if(ARG_DATABASE)
    add_test(NAME ${name}_odbc COMMAND ${name})
    set_tests_properties(${name}_odbc PROPERTIES
      LABELS "${labels};odbc"
      TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;RZ_TEST_DRIVER=QODBC")
  endif()
endfunction()

# rz_add_catalogue(<folder> SOURCES ...)
#   The folder's section of the statement catalogue (src/db/StatementCatalogue.h): an object
#   library <folder>_catalogue whose files register the folder's statements when the program
#   starts. Object files, so that no linker drops the registration; statement_catalogue
#   (rz_finish_catalogue) carries every section to the tests and the site preflight.
function(rz_add_catalogue folder)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${folder}_catalogue OBJECT ${ARG_SOURCES})
  target_link_libraries(${folder}_catalogue PUBLIC ${folder})
  set_property(GLOBAL APPEND PROPERTY RZ_CATALOGUE_FOLDERS ${folder})
endfunction()

# rz_finish_catalogue(): after every folder of src/: the interface library statement_catalogue,
#   which links every folder's section and its library. Link it into executables only: a
#   static library would take the sections' objects in, and the linker would drop them.
function(rz_finish_catalogue)
  get_property(folders GLOBAL PROPERTY RZ_CATALOGUE_FOLDERS)
  add_library(statement_catalogue INTERFACE)
  foreach(folder IN LISTS folders)
    target_sources(statement_catalogue INTERFACE $<TARGET_OBJECTS:${folder}_catalogue>)
    target_link_libraries(statement_catalogue INTERFACE ${folder})
  endforeach()
endfunction()
