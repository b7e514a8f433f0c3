# add_mex_plugin(NAME SOURCE_LIST file WINDOWS_SUFFIX .x HELP file.m)
#
# Builds one MEX plug-in against our libmx/libmex for the current platform,
# from the sources named in SOURCE_LIST (one file name a line, relative to the
# list's folder). The same list is what build_plugins.m and the Octave package
# compile, so a plug-in is made of the same files on every route.
#  - Windows: a DLL whose only export comes from the shared .def template, the
#    compiler runtime linked in statically, and no entry point, so loading
#    runs none of our code;
#  - 32-bit Linux: an ELF shared object with the mexVersion export of decoder/,
#    whose exports and their version node come from the shared version
#    script, with no init/fini code and no C++ runtime library;
#  - native: a plain shared object (.mexa64) for tests.
# HELP, the function's help text, is copied beside the plug-in file; both
# are installed into the platform's folder.
# Under the sanitizers it also makes NAME_fuzz_gateway (see below).

set(MEX_PLUGIN_SUPPORT ${PROJECT_SOURCE_DIR}/mexapi/plugin)

# The one list of plug-ins, each as FOLDER/NAME; MEX_PLUGINS holds the names.
set(MEX_PLUGIN_LIST ${PROJECT_SOURCE_DIR}/PLUGINS)
file(STRINGS ${MEX_PLUGIN_LIST} MEX_PLUGIN_UNITS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MEX_PLUGIN_LIST})
set(MEX_PLUGINS)
foreach(unit IN LISTS MEX_PLUGIN_UNITS)
  get_filename_component(unit_name ${unit} NAME)
  list(APPEND MEX_PLUGINS ${unit_name})
endforeach()

# Reads a plug-in's source list into OUT as absolute paths.
function(read_plugin_sources list out)
  get_filename_component(list ${list} ABSOLUTE)
  get_filename_component(dir ${list} DIRECTORY)
  file(STRINGS ${list} names)
  set(paths)
  foreach(name IN LISTS names)
    list(APPEND paths ${dir}/${name})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

function(add_mex_plugin name)
  cmake_parse_arguments(P "" "SOURCE_LIST;WINDOWS_SUFFIX;HELP" "" ${ARGN})
  # The release, the Octave build and the tests take their plug-ins from the list.
  if(NOT name IN_LIST MEX_PLUGINS)
    message(FATAL_ERROR "add_mex_plugin(${name}): ${name} is not listed in ${MEX_PLUGIN_LIST}")
  endif()
  read_plugin_sources(${P_SOURCE_LIST} sources)
  add_library(${name} MODULE ${sources})
  target_link_libraries(${name} PRIVATE mexapi_headers rawbytes_plugin_code libmx libmex)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIR})
  if(WIN32)
    # The export directory must name the file itself.
    set(MEX_FILE_NAME ${name}${P_WINDOWS_SUFFIX})
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    configure_file(${MEX_PLUGIN_SUPPORT}/mex_plugin.def.in ${def} @ONLY)
    target_sources(${name} PRIVATE ${def})
    set_target_properties(${name} PROPERTIES SUFFIX ${P_WINDOWS_SUFFIX} LINK_DEPENDS ${def})
    target_link_options(${name} PRIVATE
      -nostartfiles -Wl,--entry=0 -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  else()
    # The version export belongs to the decoder's deliverable; every Linux
    # plug-in carries the same one.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/decoder/mex_version.cpp)
    if(MEX_PLATFORM STREQUAL "linux-x86")
      set_target_properties(${name} PROPERTIES SUFFIX .mexglx)
    else()
      set_target_properties(${name} PROPERTIES SUFFIX .mexa64)
    endif()
    # Linked by the C driver: nothing from libstdc++ is used, so none is needed.
    # The host provides libmx and libmex: no search path of ours goes in.
    set(map ${MEX_PLUGIN_SUPPORT}/mex_plugin.map)
    set_target_properties(${name} PROPERTIES
      LINKER_LANGUAGE C LINK_DEPENDS ${map} SKIP_BUILD_RPATH ON)
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${map} -Wl,-z,defs -Wl,--as-needed)
    if(NOT RAWBYTES_SANITIZE)
      target_link_options(${name} PRIVATE -nostartfiles -static-libgcc)
    endif()
  endif()
  mex_install(PROGRAMS $<TARGET_FILE:${name}>)
  if(P_HELP)
    configure_file(${P_HELP} ${MEX_OUTPUT_DIR}/${name}.m COPYONLY)
    mex_install(FILES ${MEX_OUTPUT_DIR}/${name}.m)
  endif()
  if(RAWBYTES_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_gateway_fuzz_build(${name} ${sources})
  endif()
endfunction()

# NAME_fuzz_gateway: the plug-in's own sources with the coverage
# instrumentation that steers libFuzzer (a dlopened plug-in would carry
# none), for a fuzzer to link with the stand-in host.
function(add_gateway_fuzz_build name)
  add_library(${name}_fuzz_gateway OBJECT ${ARGN})
  target_compile_options(${name}_fuzz_gateway PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(${name}_fuzz_gateway PRIVATE mexapi_headers rawbytes_plugin_code)
endfunction()
