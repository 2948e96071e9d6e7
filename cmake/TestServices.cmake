# CTest fixtures for the services tests run against. Each service is
# started once per test run, private to the build folder.
include(GoogleTest)

# mariadb: a private MariaDB server with the "jdfdb" schema and the
# connector's account (quzbe47/quzbe47), data under build/services/mariadb
# (its socket in a short folder of its own, linked from there as "socket":
# scripts/mariadb.sh).
# A test that needs it:
#   project_gtest(my_tests SOURCES ... LIBS ... testdatabase FIXTURES mariadb)
# CTest then starts the server with new data once before the first such
# test, stops it after the last, and runs these tests one at a time
# (RESOURCE_LOCK), so each may empty and refill the tables. In the test, TestDatabase.h
# (target testdatabase) gives the host text "tcp://127.0.0.1:PORT", the
# account, and Stop()/Start() for tests of a server that goes away; it finds
# the server's folder (its "port" file) through the environment variable
# JOBSTORE_DB_DIR.
set(MARIADB_SERVICE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/mariadb.sh)
# The GoogleTest programs that name the fixture get one of further such
# servers instead, by turns per program (fixtures mariadb-units1 to
# mariadb-units${MARIADB_UNITS_LANES}, under build/services/<fixture>); the
# end-to-end groups of tests/e2e take theirs from mariadb-e2e1 to
# mariadb-e2e${MARIADB_E2E_LANES}. Each server's tests run one at a time,
# the series of different servers side by side.
set(MARIADB_UNITS_LANES 2)
set(MARIADB_E2E_LANES 3)

# The fixture of one private MariaDB server in build/services/<fixture>.
function(project_mariadb_fixture fixture)
  set(folder ${CMAKE_BINARY_DIR}/services/${fixture})
  add_test(NAME service.${fixture}.start
           COMMAND bash ${MARIADB_SERVICE_SCRIPT} fresh ${folder})
  add_test(NAME service.${fixture}.stop
           COMMAND bash ${MARIADB_SERVICE_SCRIPT} stop ${folder})
  # The tests' tables stay small: a small cache of table pages will do (as
  # when TestDatabase::Start() starts the server again).
  set_tests_properties(service.${fixture}.start PROPERTIES FIXTURES_SETUP ${fixture}
                       ENVIRONMENT MARIADB_BUFFER_POOL=32M)
  set_tests_properties(service.${fixture}.stop PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()
project_mariadb_fixture(mariadb)
foreach(lane RANGE 1 ${MARIADB_UNITS_LANES})
  project_mariadb_fixture(mariadb-units${lane})
endforeach()
foreach(lane RANGE 1 ${MARIADB_E2E_LANES})
  project_mariadb_fixture(mariadb-e2e${lane})
endforeach()

# The next lane (1 to count) of the series kind: by turns.
function(project_next_lane kind count out)
  get_property(last GLOBAL PROPERTY PROJECT_LAST_LANE_${kind})
  if(NOT last OR last GREATER_EQUAL count)
    set(last 0)
  endif()
  math(EXPR lane "${last} + 1")
  set_property(GLOBAL PROPERTY PROJECT_LAST_LANE_${kind} ${lane})
  set(${out} ${lane} PARENT_SCOPE)
endfunction()

# omninames: a private omniNames on a free 127.0.0.1 port with new data
# (no binding of an earlier run survives), under build/services/omninames,
# with an empty omniORB configuration file of its own. A test that needs it
# names the fixture and links testjobserver, whose TestJobServer.h gives the
# port, the naming-service reference and a loopback ORB.
set(OMNINAMES_SERVICE_DIR ${CMAKE_BINARY_DIR}/services/omninames)
set(OMNINAMES_SERVICE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/omninames.sh)
add_test(NAME service.omninames.start
         COMMAND bash ${OMNINAMES_SERVICE_SCRIPT} fresh ${OMNINAMES_SERVICE_DIR})
add_test(NAME service.omninames.stop
         COMMAND bash ${OMNINAMES_SERVICE_SCRIPT} stop ${OMNINAMES_SERVICE_DIR})
set_tests_properties(service.omninames.start PROPERTIES FIXTURES_SETUP omninames)
set_tests_properties(service.omninames.stop PROPERTIES FIXTURES_CLEANUP omninames)

# qvjobserver: the printer job server's double (qvjobserverd) bound as
# "QvJobServer" in that omniNames, data under build/services/qvjobserver.
# Tests that name it run one at a time (RESOURCE_LOCK), since they script
# the one double and register the connector's adapter names; they reset it
# first. TestJobServer.h gives its control and Stop()/Start().
set(QVJOBSERVER_SERVICE_DIR ${CMAKE_BINARY_DIR}/services/qvjobserver)
set(QVJOBSERVER_SERVICE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/qvjobserver.sh)
add_test(NAME service.qvjobserver.start
         COMMAND bash ${QVJOBSERVER_SERVICE_SCRIPT} start ${QVJOBSERVER_SERVICE_DIR}
                 $<TARGET_FILE:qvjobserverd> ${OMNINAMES_SERVICE_DIR})
add_test(NAME service.qvjobserver.stop
         COMMAND bash ${QVJOBSERVER_SERVICE_SCRIPT} stop ${QVJOBSERVER_SERVICE_DIR})
set_tests_properties(service.qvjobserver.start PROPERTIES FIXTURES_SETUP qvjobserver FIXTURES_REQUIRED omninames)
set_tests_properties(service.qvjobserver.stop PROPERTIES FIXTURES_CLEANUP qvjobserver FIXTURES_REQUIRED omninames)

# The locks and environment of the fixtures a test names (lists).
function(project_service_needs fixtures locks_out environment_out)
  set(locks "")
  set(environment "")
  foreach(fixture IN LISTS fixtures)
    if(fixture MATCHES "^mariadb")
      list(APPEND locks ${fixture})
      list(APPEND environment JOBSTORE_DB_DIR=${CMAKE_BINARY_DIR}/services/${fixture})
    endif()
  endforeach()
  if("omninames" IN_LIST fixtures OR "qvjobserver" IN_LIST fixtures)
    list(APPEND environment QVORB_NAMES_DIR=${OMNINAMES_SERVICE_DIR}
                            OMNIORB_CONFIG=${OMNINAMES_SERVICE_DIR}/omniORB.cfg)
  endif()
  if("qvjobserver" IN_LIST fixtures)
    list(APPEND locks qvjobserver)
    list(APPEND environment QVJOBSERVER_DIR=${QVJOBSERVER_SERVICE_DIR})
  endif()
  set(${locks_out} "${locks}" PARENT_SCOPE)
  set(${environment_out} "${environment}" PARENT_SCOPE)
endfunction()

# project_service_tests(FIXTURES <fixtures> TESTS <tests>): the fixtures,
# locks and environment on tests made with add_test.
function(project_service_tests)
  cmake_parse_arguments(ARG "" "" "FIXTURES;TESTS" ${ARGN})
  project_service_needs("${ARG_FIXTURES}" locks environment)
  set_tests_properties(${ARG_TESTS} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  if(locks)
    set_tests_properties(${ARG_TESTS} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(environment)
    set_tests_properties(${ARG_TESTS} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# The same for the tests CTest discovers in a GoogleTest executable: a
# script CTest reads after the discovered list, since list values do not
# survive the discovery's own properties.
function(project_service_gtests target fixtures)
  project_next_lane(units ${MARIADB_UNITS_LANES} lane)
  list(TRANSFORM fixtures REPLACE "^mariadb$" "mariadb-units${lane}")
  project_service_needs("${fixtures}" locks environment)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_services.cmake)
  file(WRITE ${script} "if(DEFINED ${target}_TESTS)\n"
                       "  set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")\n")
  if(locks)
    file(APPEND ${script} "  set_tests_properties(\${${target}_TESTS} PROPERTIES RESOURCE_LOCK \"${locks}\")\n")
  endif()
  if(environment)
    file(APPEND ${script} "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n")
  endif()
  file(APPEND ${script} "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Properties for set_tests_properties of a test that names one service
# fixture (see project_service_tests for several).
function(project_service_test_properties fixtures out)
  project_service_needs("${fixtures}" locks environment)
  list(LENGTH locks lock_count)
  list(LENGTH environment environment_count)
  if(lock_count GREATER 1 OR environment_count GREATER 1)
    message(FATAL_ERROR "project_service_test_properties: use project_service_tests for ${fixtures}")
  endif()
  set(properties "")
  if(locks)
    list(APPEND properties RESOURCE_LOCK ${locks})
  endif()
  if(environment)
    list(APPEND properties ENVIRONMENT ${environment})
  endif()
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()
