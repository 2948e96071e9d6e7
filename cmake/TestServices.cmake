# CTest fixtures for the services tests run against. Each service is
# started once per test run, private to the build folder.
include(GoogleTest)

# mariadb: a private MariaDB server with the "jdfdb" schema and the
# connector's account (quzbe47/quzbe47), data under build/services/mariadb.
# A test that needs it:
#   project_gtest(my_tests SOURCES ... LIBS ... testdatabase FIXTURES mariadb)
# CTest then starts the server with new data once before the first such
# test, stops it after the last, and runs these tests one at a time
# (RESOURCE_LOCK), so each may empty and refill the tables. In the test, TestDatabase.h
# (target testdatabase) gives the host text "tcp://127.0.0.1:PORT", the
# account, and Stop()/Start() for tests of a server that goes away; it finds
# the server's folder (its "port" file) through the environment variable
# JOBSTORE_DB_DIR.
set(MARIADB_SERVICE_DIR ${CMAKE_BINARY_DIR}/services/mariadb)
set(MARIADB_SERVICE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/mariadb.sh)
add_test(NAME service.mariadb.start
         COMMAND bash ${MARIADB_SERVICE_SCRIPT} fresh ${MARIADB_SERVICE_DIR})
add_test(NAME service.mariadb.stop
         COMMAND bash ${MARIADB_SERVICE_SCRIPT} stop ${MARIADB_SERVICE_DIR})
set_tests_properties(service.mariadb.start PROPERTIES FIXTURES_SETUP mariadb)
set_tests_properties(service.mariadb.stop PROPERTIES FIXTURES_CLEANUP mariadb)

# Properties project_gtest adds for each service fixture a test names.
function(project_service_test_properties fixtures out)
  set(properties "")
  if("mariadb" IN_LIST fixtures)
    list(APPEND properties RESOURCE_LOCK mariadb
         ENVIRONMENT JOBSTORE_DB_DIR=${MARIADB_SERVICE_DIR})
  endif()
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()
