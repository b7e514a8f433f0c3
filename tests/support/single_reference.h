// The double a big-endian single widens to, built from the single's fields
// with integer operations only, so it shares nothing with the decoder's
// floating-point conversion. Returns the double's bit pattern.
#ifndef TESTS_SUPPORT_SINGLE_REFERENCE_H
#define TESTS_SUPPORT_SINGLE_REFERENCE_H

#include <cstdint>

inline std::uint64_t referenceWidening(std::uint32_t pattern) {
    const std::uint64_t sign = static_cast<std::uint64_t>(pattern >> 31) << 63;
    const std::uint32_t exponent = (pattern >> 23) & 0xFFU;
    std::uint64_t fraction = pattern & 0x7FFFFFU;
    if (exponent == 0xFF) {
        if (fraction != 0) {
            fraction |= 0x400000U; // delivered quiet
        }
        return sign | std::uint64_t{0x7FF} << 52 | fraction << 29;
    }
    if (exponent == 0) {
        if (fraction == 0) {
            return sign;
        }
        int top = 22;
        while ((fraction >> top) == 0) {
            --top;
        }
        // fraction * 2^-149 = (1.rest) * 2^(top - 149)
        const std::uint64_t biased = static_cast<std::uint64_t>(top - 149 + 1023);
        const std::uint64_t rest = fraction & ((std::uint64_t{1} << top) - 1);
        return sign | biased << 52 | rest << (52 - top);
    }
    return sign | static_cast<std::uint64_t>(exponent - 127 + 1023) << 52 | fraction << 29;
}

#endif
