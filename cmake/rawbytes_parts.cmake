# Which optional parts this build makes. RAWBYTES_BUILD_TESTS, _BENCH and
# _TOOLS each take ON (build it; a missing tool it needs stops configure),
# OFF, or AUTO (build it where its tools are found; otherwise one line says
# what is skipped and why). The rest of the build reads only these:
#   rawbytes_build_tests     the tests (GoogleTest, Python 3, natively zlib)
#   rawbytes_build_bench     the benchmarks (Google Benchmark, zlib, ISA-L; native only)
#   rawbytes_build_sealsum   sealsum (for the host, or another architecture's emulated tests)
#   rawbytes_build_man_page  sealsum's man page (help2man; none for another architecture)
# Nothing is looked for unless its part is asked for, so a subproject, whose
# parts are all OFF, looks for nothing.

# Each part lists what it lacks in rawbytes_missing_<part>; the verdict on
# all of them is at the end.
set(rawbytes_parts tests bench man_page)
foreach(part IN LISTS rawbytes_parts)
  set(rawbytes_missing_${part} "")
  set(rawbytes_build_${part} OFF)
endforeach()
set(rawbytes_build_sealsum OFF)
set(rawbytes_option_tests RAWBYTES_BUILD_TESTS)
set(rawbytes_option_bench RAWBYTES_BUILD_BENCH)
set(rawbytes_option_man_page RAWBYTES_BUILD_TOOLS)
set(rawbytes_name_tests "the tests")
set(rawbytes_name_bench "the benchmarks")
set(rawbytes_name_man_page "sealsum's man page")

if(RAWBYTES_BUILD_TESTS)
  # An installed GoogleTest where one was built for this target, else
  # Debian's source package, built with each target's compiler (the cross,
  # 32-bit and sanitized builds always build it; tests/CMakeLists.txt).
  if(NOT CMAKE_CROSSCOMPILING AND NOT RAWBYTES_SANITIZE)
    find_package(GTest CONFIG QUIET)
  endif()
  set(RAWBYTES_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built when no installed one fits")
  if(NOT TARGET GTest::gtest_main AND NOT EXISTS ${RAWBYTES_GTEST_SOURCE_DIR}/CMakeLists.txt)
    list(APPEND rawbytes_missing_tests
      "GoogleTest (none installed, none in RAWBYTES_GTEST_SOURCE_DIR=${RAWBYTES_GTEST_SOURCE_DIR})")
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    list(APPEND rawbytes_missing_tests "Python 3")
  endif()
  # zlib, an oracle of the CRC and sealsum tests: required natively, used
  # for another architecture where it is there for that target.
  if(MEX_PLATFORM MATCHES "^native" OR RAWBYTES_OTHER_ARCH)
    find_package(ZLIB QUIET)
    if(NOT ZLIB_FOUND AND NOT RAWBYTES_OTHER_ARCH)
      list(APPEND rawbytes_missing_tests "zlib")
    endif()
  endif()
  set(rawbytes_build_tests ON)
endif()

if(RAWBYTES_BUILD_BENCH AND MEX_PLATFORM STREQUAL "native")
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND rawbytes_missing_bench "Google Benchmark")
  endif()
  find_package(ZLIB QUIET)
  if(NOT ZLIB_FOUND)
    list(APPEND rawbytes_missing_bench "zlib")
  endif()
  find_path(RAWBYTES_ISAL_INCLUDE_DIR isa-l/crc.h)
  find_library(RAWBYTES_ISAL_LIBRARY isal)
  if(NOT RAWBYTES_ISAL_INCLUDE_DIR OR NOT RAWBYTES_ISAL_LIBRARY)
    list(APPEND rawbytes_missing_bench "ISA-L")
  endif()
  set(rawbytes_build_bench ON)
endif()

# sealsum needs nothing beyond the compiler; its man page needs help2man.
if(RAWBYTES_BUILD_TOOLS AND (MEX_PLATFORM MATCHES "^native" OR RAWBYTES_OTHER_ARCH))
  set(rawbytes_build_sealsum ON)
  if(NOT RAWBYTES_OTHER_ARCH)
    find_program(RAWBYTES_HELP2MAN help2man)
    if(NOT RAWBYTES_HELP2MAN)
      list(APPEND rawbytes_missing_man_page "help2man")
    endif()
    set(rawbytes_build_man_page ON)
  endif()
endif()

foreach(part IN LISTS rawbytes_parts)
  if(NOT rawbytes_missing_${part})
    continue()
  endif()
  set(option ${rawbytes_option_${part}})
  list(JOIN rawbytes_missing_${part} ", " missing)
  string(TOUPPER "${${option}}" setting)
  if(setting STREQUAL "AUTO")
    message(STATUS "rawbytes: skipping ${rawbytes_name_${part}}: not found: ${missing} (${option}=AUTO)")
    set(rawbytes_build_${part} OFF)
  else()
    message(FATAL_ERROR "rawbytes: ${option}=${${option}} asks for ${rawbytes_name_${part}}, "
      "but this is not found: ${missing}. scripts/install-deps.sh installs what is missing; "
      "${option}=AUTO skips what cannot be built.")
  endif()
endforeach()
