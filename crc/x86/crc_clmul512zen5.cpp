// vpclmul512zen5: vpclmul512 with Zen 5's lanes (crc_clmul_ops512.h).
// Compiled with its row's instruction set (CMakeLists.txt); run only where the CPU has it.
#include "crc_kernel_table.h"

#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

CRC_DEFINE_KERNEL(Ops512Zen5, foldVpclmul512zen5, loopVpclmul512zen5)
CRC_DEFINE_PLAIN_LOOP(Ops512Zen5, plainLoopVpclmul512zen5)

#endif
