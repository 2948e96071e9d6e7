# CTest fixtures for the services tests run against. Each service is
# started once per test run, private to the build folder.
include(GoogleTest)
