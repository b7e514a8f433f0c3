// vpclmul512x: the carry-less fold on 512-bit registers, its reversal spread
// over both vector ports. Compiled with its row's instruction set
// (CMakeLists.txt); run only where the CPU has it.
#include "crc_kernel_table.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512x.h"

CRC_DEFINE_KERNEL(Ops512x, foldVpclmul512x, loopVpclmul512x)
CRC_DEFINE_PLAIN_LOOP(Ops512x, plainLoopVpclmul512x)

#endif
