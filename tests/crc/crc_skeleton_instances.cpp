// Compiled with the 128-bit width's instruction set, like the library's own
// pclmul128 or pmull file, and holding nothing else.
#include "crc_skeleton_instances.h"

#include "crc_entries.h"

#if CRC_HAVE_CLMUL
#include "x86/crc_clmul_ops128.h"
// Instantiates the carry-less fold templates at 128 bits and lists them in a table that the
// skeleton tests index by parameter. This macro is defined only where a 128-bit width exists, and
// it guards both the templates and their rows.
#define CRC_SKELETON_WIDTH 1
#elif CRC_HAVE_PMULL
#include "arm/crc_pmull_ops.h"
#define CRC_SKELETON_WIDTH 1
#endif

namespace skeleton_instances {
namespace {

#if CRC_HAVE_CLMUL
using Width = checksum::detail::Ops128;
#elif CRC_HAVE_PMULL
using Width = checksum::detail::OpsPmull;
#endif

#ifdef CRC_SKELETON_WIDTH
using Standard = checksum::detail::KeptOrder<Width>;

// Inputs under one 16-byte block, including empty ones, go to foldSmall; the lane code sees only
// counts of 16 or more.
template <std::size_t lanes, std::size_t ahead, class Ops = Width>
CRC_ENTRY std::uint32_t fold(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    if (count < 16) {
        return Ops::foldSmall(reg, data, count);
    }
    checksum::detail::startInBlock<Ops>(reg, data, count);
    return checksum::detail::foldCarryless<Ops, lanes, ahead>(reg, data, count);
}

// The short path up to `blocks` blocks, then the lanes.
template <std::size_t blocks, std::size_t lanes, class Ops = Width>
CRC_ENTRY std::uint32_t foldShortThenLanes(std::uint32_t reg, const std::uint8_t *data,
                                           std::size_t count) {
    // With 32 blocks of 16 bytes, counts from 16 to 512 take the short path, while 513 and up, or
    // under 16, go to fold.
    if (count < 16 || count > blocks * Width::bytes) {
        return fold<lanes, 0, Ops>(reg, data, count);
    }
    checksum::detail::startInBlock<Ops>(reg, data, count);
    return checksum::detail::foldShort<Ops, blocks>(reg, data, count);
}
#endif

} // namespace

// The lanes and standard fields must match the template arguments: the tests derive their lengths
// from the first and choose the reference fold by the second. For short32_lanes2 the stride is 32,
// and lengths are thinned out only above 16 * 32 = 512 bytes.
const Instance instances[] = {
#ifdef CRC_SKELETON_WIDTH
    {"lanes1_prefetch64", 1, false, fold<1, 64>},
    {"lanes2", 2, false, fold<2, 0>},
    {"lanes3_prefetch4096", 3, false, fold<3, 4096>},
    {"lanes5_prefetch4096", 5, false, fold<5, 4096>},
    // Its lane count sets the tested lengths: every one through 32 blocks.
    {"short32_lanes2", 2, false, foldShortThenLanes<32, 2>},
    {"standard_lanes1_prefetch64", 1, true, fold<1, 64, Standard>},
    {"standard_lanes2", 2, true, fold<2, 0, Standard>},
    {"standard_lanes3_prefetch4096", 3, true, fold<3, 4096, Standard>},
    {"standard_lanes5_prefetch4096", 5, true, fold<5, 4096, Standard>},
    {"standard_short32_lanes2", 2, true, foldShortThenLanes<32, 2, Standard>},
#endif
    {nullptr, 0, false, nullptr},
};
// The null row is not counted. It keeps the array from being empty where no width is built, and
// the count is then 0.
const std::size_t instanceCount = sizeof(instances) / sizeof(instances[0]) - 1;

#if CRC_HAVE_PMULL
const checksum::CrcKernel widthKernel = checksum::CrcKernel::pmull;
#else
const checksum::CrcKernel widthKernel = checksum::CrcKernel::pclmul128;
#endif

} // namespace skeleton_instances
