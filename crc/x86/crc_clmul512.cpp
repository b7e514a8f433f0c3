// vpclmul512: the carry-less fold, VPCLMULQDQ on 512-bit registers.
// Compiled with its row's instruction set (CMakeLists.txt); run only where the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

CRC_DEFINE_KERNEL(Ops512, Vpclmul512)

#endif
