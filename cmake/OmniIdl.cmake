# project_idl_library(<name> IDL <file> [IDL_INCLUDES <folders>] [DEPENDS <idl files>] [LIBS <targets>])
# Compiles one IDL file with omniidl (-bcxx -Wba: stubs, skeletons and the
# any operators) into a shared library lib<name>.so. Its users include the
# generated <Base>.hh; IDL_INCLUDES are the folders its #include lines are
# found in, DEPENDS the IDL files they name, LIBS the stub libraries of
# those files.
function(project_idl_library name)
  cmake_parse_arguments(ARG "" "IDL" "IDL_INCLUDES;DEPENDS;LIBS" ${ARGN})
  get_filename_component(base ${ARG_IDL} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idl-${name})
  file(MAKE_DIRECTORY ${out})
  set(includes "")
  foreach(folder IN LISTS ARG_IDL_INCLUDES)
    list(APPEND includes -I${folder})
  endforeach()
  set(generated ${out}/${base}.hh ${out}/${base}SK.cc ${out}/${base}DynSK.cc)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${OMNIIDL} -bcxx -Wba ${includes} -C${out} ${ARG_IDL}
    DEPENDS ${ARG_IDL} ${ARG_DEPENDS}
    COMMENT "omniidl ${base}.idl"
    VERBATIM)
  add_library(${name} SHARED ${out}/${base}SK.cc ${out}/${base}DynSK.cc)
  # Generated code: its headers are system headers to our code, and its
  # own warnings are omniidl's.
  target_include_directories(${name} SYSTEM PUBLIC ${out})
  target_compile_options(${name} PRIVATE -w)
  target_link_libraries(${name} PUBLIC PkgConfig::OMNIORB Threads::Threads ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "lib")
endfunction()
