# Included right after rawbytes' own project() (CMAKE_PROJECT_rawbytes_INCLUDE)
# by run-consumers.sh: from then on every find_program, find_library,
# find_path and find_package searches only an empty folder, as on a machine
# with none of the optional tools (GoogleTest, Google Benchmark, zlib,
# ISA-L, Python, help2man, Octave, Wine, the cross compilers). The compilers
# and make, found before, stay.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_BINARY_DIR}/no-tools-here)
foreach(kind PROGRAM LIBRARY INCLUDE PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_${kind} ONLY)
endforeach()
