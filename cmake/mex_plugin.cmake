# add_mex_plugin(NAME SOURCES ... LIBS ... WINDOWS_SUFFIX .x DEF file MAP file
#                [LINUX_EXTRA sources...] [MX_ONLY])
#
# Builds one MEX plug-in against our libmx/libmex for the current platform:
#  - Windows: a DLL whose only export comes from DEF, the compiler runtime
#    linked in statically, and no entry point, so loading runs none of our code;
#  - 32-bit Linux: an ELF shared object whose exports and their version node
#    come from the version script MAP, with no init/fini code and no C++
#    runtime library;
#  - native: a plain shared object (.mexa64) for tests.
function(add_mex_plugin name)
  cmake_parse_arguments(P "" "WINDOWS_SUFFIX;DEF;MAP" "SOURCES;LIBS;LINUX_EXTRA" ${ARGN})
  set(sources ${P_SOURCES})
  if(NOT WIN32)
    list(APPEND sources ${P_LINUX_EXTRA})
  endif()
  add_library(${name} MODULE ${sources})
  target_link_libraries(${name} PRIVATE mexapi_headers project_warnings ${P_LIBS} libmx libmex)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIR})
  if(WIN32)
    target_sources(${name} PRIVATE ${P_DEF})
    set_target_properties(${name} PROPERTIES SUFFIX ${P_WINDOWS_SUFFIX} LINK_DEPENDS ${P_DEF})
    target_link_options(${name} PRIVATE
      -nostartfiles -Wl,--entry=0 -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  else()
    if(MEX_PLATFORM STREQUAL "linux-x86")
      set_target_properties(${name} PROPERTIES SUFFIX .mexglx)
    else()
      set_target_properties(${name} PROPERTIES SUFFIX .mexa64)
    endif()
    # Linked by the C driver: nothing from libstdc++ is used, so none is needed.
    # The host provides libmx and libmex: no search path of ours goes in.
    set_target_properties(${name} PROPERTIES
      LINKER_LANGUAGE C LINK_DEPENDS ${P_MAP} SKIP_BUILD_RPATH ON)
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${P_MAP} -Wl,-z,defs -Wl,--as-needed)
    if(NOT SANITIZE)
      target_link_options(${name} PRIVATE -nostartfiles -static-libgcc)
    endif()
  endif()
endfunction()
