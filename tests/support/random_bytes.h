// Reproducible pseudo-random test data: the same seed gives the same bytes
// on every platform, since std::mt19937's sequence is fixed by the standard.
#ifndef TESTS_SUPPORT_RANDOM_BYTES_H
#define TESTS_SUPPORT_RANDOM_BYTES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

} // namespace test_support

#endif
