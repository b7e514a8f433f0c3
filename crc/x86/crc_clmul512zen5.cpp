// vpclmul512zen5: vpclmul512 with Zen 5's lanes and the multiply-free lane
// (crc_clmul_ops512.h). Compiled with its row's instruction set
// (CMakeLists.txt); run only where the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_CLMUL

#include "crc_clmul_ops512.h"

CRC_DEFINE_KERNEL(Ops512Zen5, Vpclmul512zen5)

#endif
