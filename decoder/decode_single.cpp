#include "decode_single.h"

#include <cstdint>
#include <cstring>

double decodeBigEndianSingle(const unsigned char *bytes) {
    const std::uint32_t pattern =
        static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
        static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
    float single = 0.0F;
    std::memcpy(&single, &pattern, sizeof single);
    // A load as single and a store as double with nothing between: the
    // widening is exact on x87 and SSE alike, whatever the precision setting.
    return static_cast<double>(single);
}
