// The kernels, x86 then ARM, narrowest first within each architecture, one
// CRC_KERNEL(name) a line: the only list of their names. crc_fast.h makes the enumeration of it,
// crc_fast.cpp the names and the table of entry points, and CMake reads the lines (with
// file(STRINGS)) for the ctest entries and the benchmark. No include guard:
// define CRC_KERNEL, include, undefine.
CRC_KERNEL(portable)
CRC_KERNEL(pclmul128)
CRC_KERNEL(vpclmul256)
CRC_KERNEL(vpclmul512)
CRC_KERNEL(pmull)
CRC_KERNEL(pmull_eor3)
