# Third-party dependencies as imported or interface targets.

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# wxWidgets through wx-config: wx::base (base), wx::net (base + net) and,
# when a GUI build of wxWidgets is installed, wx::core (core + adv + base +
# net, for the windowed front end only).
find_program(WX_CONFIG wx-config REQUIRED)
function(project_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                  OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                  OUTPUT_VARIABLE linkflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
  separate_arguments(linkflags UNIX_COMMAND "${linkflags}")
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(includes "")
  set(options "")
  foreach(flag IN LISTS cxxflags)
    if(flag MATCHES "^-I(.*)")
      list(APPEND includes ${CMAKE_MATCH_1})
    else()
      list(APPEND options ${flag})
    endif()
  endforeach()
  # wx headers are third-party: include them as system headers.
  set_target_properties(${name} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_LINK_LIBRARIES "${linkflags}")
endfunction()
project_wx_target(wx::base "base")
project_wx_target(wx::net "base,net")
# A base-only wxWidgets selects a "base-..." configuration.
execute_process(COMMAND ${WX_CONFIG} --selected-config
                OUTPUT_VARIABLE wx_selected_config OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE wx_selected_result ERROR_QUIET)
if(wx_selected_result EQUAL 0 AND NOT wx_selected_config MATCHES "^base")
  project_wx_target(wx::core "core,adv,base,net")
else()
  message(STATUS "wxWidgets has no GUI libraries (${wx_selected_config}): jdftestbench is not built")
endif()

find_package(pugixml CONFIG REQUIRED)      # pugixml::pugixml (UTF-8 mode)
find_package(XercesC REQUIRED)             # XercesC::XercesC
find_package(OpenSSL 3 REQUIRED)           # OpenSSL::SSL, OpenSSL::Crypto
find_package(ZLIB REQUIRED)                # ZLIB::ZLIB
find_package(Boost 1.74 REQUIRED)          # Boost::headers
find_package(benchmark CONFIG REQUIRED)    # benchmark::benchmark

# MySQL Connector/C++ 1.1 (legacy API) ships no CMake or pkg-config file.
find_path(MYSQLCPPCONN_INCLUDE_DIR cppconn/driver.h REQUIRED)
find_library(MYSQLCPPCONN_LIBRARY mysqlcppconn REQUIRED)
add_library(mysqlcppconn::mysqlcppconn UNKNOWN IMPORTED GLOBAL)
set_target_properties(mysqlcppconn::mysqlcppconn PROPERTIES
  IMPORTED_LOCATION ${MYSQLCPPCONN_LIBRARY}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${MYSQLCPPCONN_INCLUDE_DIR})

# omniORB 4.2: PkgConfig::OMNIORB and the IDL compiler.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET GLOBAL omniORB4 omniDynamic4)
find_program(OMNIIDL omniidl REQUIRED)
