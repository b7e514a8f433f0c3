// vpclmul512x: the carry-less fold on 512-bit registers, its reversal spread
// over both vector ports. Compiled with its row's instruction set
// (CMakeLists.txt); run only where the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512x.h"

CRC_DEFINE_KERNEL(Ops512x, Vpclmul512x)

#endif
