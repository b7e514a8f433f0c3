// Word-order CRC-32 results that every fold is held to: memory bytes, the
// register the fold starts from, and the finished (inverted) register. The
// values come from the standard CRC-32 of the word-reversed bytes.
#ifndef TESTS_SUPPORT_CRC_VECTORS_H
#define TESTS_SUPPORT_CRC_VECTORS_H

#include <cstdint>
#include <vector>

namespace test_support {

struct CrcVector {
    const char *name;
    std::vector<std::uint8_t> memory;
    std::uint32_t start;
    std::uint32_t finished;
};

inline const std::vector<CrcVector> &crcVectors() {
    static const std::vector<CrcVector> vectors = {
        {"abcd", {0x61, 0x62, 0x63, 0x64}, 0xFFFFFFFFU, 0xB2EF92DAU},
        {"abcd from 0", {0x61, 0x62, 0x63, 0x64}, 0, 0x6C54B239U},
        {"abcd from 12345678", {0x61, 0x62, 0x63, 0x64}, 0x12345678U, 0xE27DEAF7U},
        {"word 61626364", {0x64, 0x63, 0x62, 0x61}, 0xFFFFFFFFU, 0xED82CD11U},
        {"words 12345678", {0x34, 0x33, 0x32, 0x31, 0x38, 0x37, 0x36, 0x35}, 0xFFFFFFFFU,
         0x9AE0DAAFU},
        {"zeros from 0", {0, 0, 0, 0}, 0, 0xFFFFFFFFU},
        {"zeros", {0, 0, 0, 0}, 0xFFFFFFFFU, 0x2144DF1CU},
        {"abcdefgh", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}, 0xFFFFFFFFU, 0xD7C68C43U},
        {"empty", {}, 0xFFFFFFFFU, 0x00000000U},
        {"empty from 12345678", {}, 0x12345678U, 0xEDCBA987U},
    };
    return vectors;
}

} // namespace test_support

#endif
