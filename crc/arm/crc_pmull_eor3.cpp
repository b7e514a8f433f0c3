// pmull_eor3: the pmull kernel with each fold step's three terms summed by
// one EOR3. Compiled with its row's instruction set, SHA3 included
// (CMakeLists.txt); run only where the CPU has it.
#include "crc_entries.h"

// Empty in a build without the carry-less kernels.
#if CRC_HAVE_PMULL

#include "crc_pmull_ops.h"

#if !defined(__ARM_FEATURE_SHA3)
#error "pmull_eor3 is compiled with the SHA3 extension"
#endif

CRC_DEFINE_KERNEL(OpsPmull, PmullEor3)

#endif
