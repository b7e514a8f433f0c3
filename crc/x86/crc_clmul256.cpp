// vpclmul256: the carry-less fold, VPCLMULQDQ on 256-bit registers.
// Compiled with its row's instruction set (CMakeLists.txt); run only where the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_CLMUL

#include "crc_clmul_ops256.h"

CRC_DEFINE_KERNEL(Ops256, Vpclmul256)

#endif
