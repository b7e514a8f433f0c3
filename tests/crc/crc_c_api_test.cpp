// The C API (rawbytes/crc.h) and its C++ layer (rawbytes/crc.hpp) against the
// per-byte fold, with the checked entry's refusals and the kernel switch.
#include <rawbytes/crc.h>
#include <rawbytes/crc.hpp>

#include "crc_engine.h"
#include "crc_fast.h"
#include "crc_vectors.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The engine takes a 32-bit count, so this cast limits what can be compared to less than 4 GiB;
// the largest buffer in these tests is 70000 bytes. The expected value does not go through the
// kernel switch, so forcing a kernel cannot change it.
std::uint32_t reference(std::uint32_t reg, const std::uint8_t *data, std::size_t count) {
    return checksum::crcFoldWordOrder(reg, data, static_cast<std::uint32_t>(count));
}

// Every kernel name this build knows, available here or not.
std::vector<std::string> kernelNames() {
    std::vector<std::string> names;
    // Relies on the enumerators running from 0 to crcKernelCount - 1 without gaps, so that each
    // index casts to a kernel with a name.
    for (int index = 0; index < checksum::crcKernelCount; ++index) {
        names.emplace_back(checksum::crcKernelName(static_cast<checksum::CrcKernel>(index)));
    }
    return names;
}

// Searches the build's names for an exact match and asks the engine about that kernel. A name the
// build does not know gives false, the same answer as a kernel this CPU lacks.
bool available(const std::string &name) {
    for (int index = 0; index < checksum::crcKernelCount; ++index) {
        const auto kernel = static_cast<checksum::CrcKernel>(index);
        if (name == checksum::crcKernelName(kernel)) {
            return checksum::crcKernelAvailable(kernel);
        }
    }
    return false;
}

// Keeps the enumerators' order. The portable kernel is expected on every CPU, so the loops over
// this list have at least one kernel to run.
std::vector<std::string> availableKernelNames() {
    std::vector<std::string> names;
    for (const std::string &name : kernelNames()) {
        if (available(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Restores the kernel that was active when the test began.
class CApi : public ::testing::Test {
  protected:
    // Stored as a std::string, so the text stays the same whatever kernel the test forces
    // afterwards.
    void SetUp() override { before_ = rawbytes_crc_kernel(); }
    // The name was active at the start, so forcing it must succeed. Without this step the next
    // test in the same process would begin on whichever kernel the last loop left behind.
    void TearDown() override { EXPECT_EQ(rawbytes_crc_force_kernel(before_.c_str()), 1); }

  private:
    std::string before_;
};

TEST_F(CApi, KnownVectorsOnEveryKernel) {
    for (const std::string &name : availableKernelNames()) {
        // Stops the test on failure, since the checks below would otherwise run on another kernel
        // and be reported under this name.
        ASSERT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1) << name;
        EXPECT_STREQ(rawbytes_crc_kernel(), name.c_str());
        for (const auto &v : test_support::crcVectors()) {
            const std::uint32_t folded =
                rawbytes_crc_fold(v.start, v.memory.data(), v.memory.size());
            // The fold returns the raw register and the vectors hold the finished CRC, which is
            // its complement: for abcd, 0x4D106D25 becomes 0xB2EF92DA.
            EXPECT_EQ(folded ^ 0xFFFFFFFFU, v.finished) << name << ": " << v.name;
            std::uint32_t reg = v.start;
            EXPECT_EQ(rawbytes_crc_update(&reg, v.memory.data(), v.memory.size()), RAWBYTES_CRC_OK);
            EXPECT_EQ(reg, folded) << name << ": " << v.name;
        }
        const unsigned char abcd[] = {0x61, 0x62, 0x63, 0x64};
        EXPECT_EQ(rawbytes_crc_fold(0xFFFFFFFFU, abcd, 4), 0x4D106D25U) << name;
    }
}

// Random lengths, offsets and starts, against the per-byte fold, through both
// entries and on every kernel here.
TEST_F(CApi, RandomInputsMatchThePerByteFold) {
    const std::vector<std::uint8_t> data = test_support::randomBytes(70000, 22);
    // A fixed seed, as for the data, so a failing round comes back with the same offset, count and
    // start.
    std::mt19937 rng(2201);
    for (const std::string &name : availableKernelNames()) {
        ASSERT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1);
        for (int round = 0; round < 300; ++round) {
            const std::size_t offset = rng() % 64;
            // A multiple of 4 that stays inside the buffer. At offset 63, 69937 / 4 is 17484, so
            // the count is at most 69936 and the fold ends at byte 69999 of 70000. The + 1 lets
            // the longest count be drawn.
            const std::size_t count = 4 * (rng() % ((data.size() - offset) / 4 + 1));
            const std::uint32_t start = static_cast<std::uint32_t>(rng());
            const std::uint32_t expected = reference(start, data.data() + offset, count);
            ASSERT_EQ(rawbytes_crc_fold(start, data.data() + offset, count), expected)
                << name << " offset " << offset << " count " << count;
            std::uint32_t reg = start;
            ASSERT_EQ(rawbytes_crc_update(&reg, data.data() + offset, count), RAWBYTES_CRC_OK);
            ASSERT_EQ(reg, expected) << name << " offset " << offset << " count " << count;
        }
    }
}

// NULL is accepted only because no byte is to be read: both entries must hand back the start
// value, and the checked one must report success.
TEST_F(CApi, NullDataWithCountZeroFoldsNothing) {
    for (const std::uint32_t start : {0U, 0xFFFFFFFFU, 0x12345678U}) {
        EXPECT_EQ(rawbytes_crc_fold(start, nullptr, 0), start);
        std::uint32_t reg = start;
        EXPECT_EQ(rawbytes_crc_update(&reg, nullptr, 0), RAWBYTES_CRC_OK);
        EXPECT_EQ(reg, start);
    }
}

TEST_F(CApi, UpdateRefusesBadInputAndKeepsTheRegister) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char *what;
        const void *data;
        std::size_t count;
        int code;
    };
    // The rows with NULL and a count of 3 or SIZE_MAX break two rules at once and fix the order of
    // the checks: NULL data is reported before a bad count. SIZE_MAX leaves 3 when divided by 4,
    // so with real data it must be refused before anything is read past the 8 bytes.
    const Case cases[] = {
        {"NULL data, count 4", nullptr, 4, RAWBYTES_CRC_ERROR_NULL_DATA},
        {"NULL data, count 3", nullptr, 3, RAWBYTES_CRC_ERROR_NULL_DATA},
        {"NULL data, huge count", nullptr, SIZE_MAX, RAWBYTES_CRC_ERROR_NULL_DATA},
        {"count 1", bytes, 1, RAWBYTES_CRC_ERROR_COUNT},
        {"count 3", bytes, 3, RAWBYTES_CRC_ERROR_COUNT},
        {"count 5", bytes, 5, RAWBYTES_CRC_ERROR_COUNT},
        {"count 7", bytes, 7, RAWBYTES_CRC_ERROR_COUNT},
        {"count SIZE_MAX", bytes, SIZE_MAX, RAWBYTES_CRC_ERROR_COUNT},
    };
    for (const Case &c : cases) {
        // Set afresh for each case to a value that is neither zero nor all ones, so a register
        // that was cleared, reset or partly folded shows up.
        std::uint32_t reg = 0xA5A5A5A5U;
        EXPECT_EQ(rawbytes_crc_update(&reg, c.data, c.count), c.code) << c.what;
        EXPECT_EQ(reg, 0xA5A5A5A5U) << c.what;
    }
    EXPECT_EQ(rawbytes_crc_update(nullptr, bytes, 8), RAWBYTES_CRC_ERROR_NULL_REG);
    // NULL data with count 0 is fine by itself, so this shows that the register pointer is checked
    // even when there is nothing to fold.
    EXPECT_EQ(rawbytes_crc_update(nullptr, nullptr, 0), RAWBYTES_CRC_ERROR_NULL_REG);
    // The codes are distinct and none is success.
    EXPECT_NE(RAWBYTES_CRC_ERROR_NULL_DATA, RAWBYTES_CRC_OK);
    EXPECT_NE(RAWBYTES_CRC_ERROR_COUNT, RAWBYTES_CRC_OK);
    EXPECT_NE(RAWBYTES_CRC_ERROR_NULL_REG, RAWBYTES_CRC_OK);
    EXPECT_NE(RAWBYTES_CRC_ERROR_NULL_DATA, RAWBYTES_CRC_ERROR_COUNT);
    EXPECT_NE(RAWBYTES_CRC_ERROR_COUNT, RAWBYTES_CRC_ERROR_NULL_REG);
}

TEST_F(CApi, ForceKernelRefusesUnknownNamesAndKeepsTheKernel) {
    const std::string active = rawbytes_crc_kernel();
    const std::string first = kernelNames().front();
    // Near misses of a real name, one character too long and one too short: for portable,
    // portablex and portabl. A lookup that compared only a prefix would accept one of them.
    const std::string longer = first + "x";
    const std::string shorter = first.substr(0, first.size() - 1);
    const char *const refused[] = {nullptr,     "",          "no-such-kernel", "PORTABLE",
                                   " portable", "portable ", longer.c_str(),   shorter.c_str()};
    for (const char *name : refused) {
        EXPECT_EQ(rawbytes_crc_force_kernel(name), 0) << (name ? name : "NULL");
        // Compares text, not pointers, after every refusal, so a refused name that still switched
        // the kernel is caught at that name.
        EXPECT_EQ(rawbytes_crc_kernel(), active);
    }
}

// Runs where some kernel of the build is missing from the CPU, and in the
// build that has the portable kernel alone.
TEST_F(CApi, ForceKernelRefusesAKernelTheCpuLacks) {
    int lacking = 0;
    for (const std::string &name : kernelNames()) {
        if (available(name)) {
            continue;
        }
        ++lacking;
        const std::string active = rawbytes_crc_kernel();
        EXPECT_EQ(rawbytes_crc_force_kernel(name.c_str()), 0) << name;
        EXPECT_EQ(rawbytes_crc_kernel(), active) << name;
        const unsigned char abcd[] = {0x61, 0x62, 0x63, 0x64};
        // A refusal must also leave a working fold behind, not just the old name.
        EXPECT_EQ(rawbytes_crc_fold(0xFFFFFFFFU, abcd, 4), 0x4D106D25U);
    }
    // Reports a skip when the loop found nothing to refuse, so that a run which checked nothing
    // does not look like a pass.
    if (lacking == 0) {
        GTEST_SKIP() << "this CPU runs every kernel of the build";
    }
}

TEST_F(CApi, ForcingAnAvailableKernelSwitchesAndNamesIt) {
    for (const std::string &name : availableKernelNames()) {
        EXPECT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1) << name;
        EXPECT_STREQ(rawbytes_crc_kernel(), name.c_str());
        // The result says that the named kernel is active, not that a change took place, so
        // forcing it a second time gives 1 as well.
        EXPECT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1) << name << " again";
    }
}

// The join of two pieces against the fold of the whole, on every kernel.
TEST_F(CApi, CombineMatchesTheFoldOfTheConcatenation) {
    const std::vector<std::uint8_t> data = test_support::randomBytes(40000, 23);
    std::mt19937 rng(2202);
    for (const std::string &name : availableKernelNames()) {
        ASSERT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1);
        for (int round = 0; round < 200; ++round) {
            const std::size_t words = data.size() / 4;
            std::size_t split = 4 * (rng() % (words + 1));
            // Both pieces are whole words and end inside the data. With 10000 words and a split at
            // 39996, the last factor is rng() % 2, so B gets 0 or 4 bytes and the total is at most
            // 40000.
            const std::size_t total = split + 4 * (rng() % (words - split / 4 + 1));
            if (round == 0) {
                split = total; // B empty
            }
            const std::uint32_t start = round % 2 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(rng());
            const std::uint32_t regA = rawbytes_crc_fold(start, data.data(), split);
            // B is folded from 0 because the start value belongs to A alone; combine carries regA
            // past B's length and adds B's own part. Folding B from start would count the start
            // twice.
            const std::uint32_t regB = rawbytes_crc_fold(0, data.data() + split, total - split);
            ASSERT_EQ(rawbytes_crc_combine(regA, regB, total - split),
                      reference(start, data.data(), total))
                << name << " split " << split << " total " << total;
        }
    }
    // B all zeros: the join carries A's register past them.
    const std::vector<std::uint8_t> zeros(4096, 0);
    for (const std::uint32_t start : {0x12345678U, 0xFFFFFFFFU}) {
        // Folding zeros from a zero register leaves zero, so B's register is written as 0 here
        // without folding it.
        EXPECT_EQ(rawbytes_crc_combine(start, 0, zeros.size()),
                  reference(start, zeros.data(), zeros.size()));
        EXPECT_EQ(rawbytes_crc_combine(start, 0, 0), start);
    }
}

// rawbytes_crc32 keeps zlib's contract on every kernel: NULL with length 0
// returns the value given, the check value from 0, and a CRC continued from
// the last value, at any alignment, equals the CRC of the whole, as does the
// join of the pieces' CRCs.
TEST_F(CApi, Crc32KeepsZlibsContract) {
    for (const std::uint32_t crc : {0U, 1U, 0xCBF43926U, 0xFFFFFFFFU}) {
        EXPECT_EQ(rawbytes_crc32(crc, nullptr, 0), crc);
        EXPECT_EQ(rawbytes::crc32(crc, nullptr, 0), crc);
    }
    const std::vector<std::uint8_t> data = test_support::randomBytes(3000, 25);
    // The expected values come from the portable kernel, so the others are held against it and not
    // against themselves.
    ASSERT_EQ(rawbytes_crc_force_kernel("portable"), 1);
    std::vector<std::uint32_t> wholes; // from each offset, to the end
    for (std::size_t offset = 0; offset < 16; ++offset) {
        wholes.push_back(rawbytes_crc32(0, data.data() + offset, data.size() - offset));
    }
    for (const std::string &name : availableKernelNames()) {
        ASSERT_EQ(rawbytes_crc_force_kernel(name.c_str()), 1);
        EXPECT_EQ(rawbytes_crc32(0, "123456789", 9), 0xCBF43926U) << name;
        for (std::size_t offset = 0; offset < 16; ++offset) {
            const std::uint8_t *piece = data.data() + offset;
            const std::size_t len = data.size() - offset;
            // Splits 0 and len leave one piece empty, while 1, 7 and 1001 are not multiples of 4,
            // which this CRC accepts unlike the word fold. The shortest piece is 3000 - 15 = 2985
            // bytes, so len - split cannot wrap.
            for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                            std::size_t{64}, std::size_t{1001}, len}) {
                const std::uint32_t first = rawbytes_crc32(0, piece, split);
                const std::uint32_t second = rawbytes_crc32(0, piece + split, len - split);
                // Two routes to the same whole: here the second piece continues from the first
                // CRC, and below two CRCs that each began at 0 are joined using the second piece's
                // length.
                EXPECT_EQ(rawbytes_crc32(first, piece + split, len - split), wholes[offset])
                    << name << " offset " << offset << " split " << split;
                EXPECT_EQ(rawbytes_crc32_combine(first, second, len - split), wholes[offset])
                    << name << " offset " << offset << " split " << split;
                EXPECT_EQ(rawbytes::crc32Combine(first, second, len - split), wholes[offset]);
                EXPECT_EQ(rawbytes::crc32(first, piece + split, len - split), wholes[offset]);
            }
        }
    }
}

TEST(CApiVersion, IsTheReleaseOfVersionFile) {
    std::ifstream file("VERSION"); // copied beside the test, which runs there
    std::string line;
    // Stops here if the file cannot be read, for otherwise the version would be compared with an
    // empty line. The line must match in full.
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(std::string(rawbytes_crc_version()), line);
    EXPECT_EQ(std::string(rawbytes::crcVersion()), line);
}

TEST_F(CApi, CppLayerMatchesTheCFunctions) {
    const std::vector<std::uint8_t> data = test_support::randomBytes(4096, 24);
    const std::uint32_t whole = rawbytes::crcFold(rawbytes::crcStart, data.data(), data.size());
    EXPECT_EQ(whole, reference(0xFFFFFFFFU, data.data(), data.size()));
    EXPECT_EQ(rawbytes::crcFinish(whole), whole ^ 0xFFFFFFFFU);
    std::uint32_t reg = rawbytes::crcStart;
    EXPECT_EQ(rawbytes::crcUpdate(reg, data.data(), 1000), RAWBYTES_CRC_OK);
    // A refusal in the middle of a stream: the register must still hold the first 1000 bytes, so
    // that the next call can fold the remaining 3096 and reach the same value as the single fold.
    EXPECT_EQ(rawbytes::crcUpdate(reg, data.data() + 1000, 3), RAWBYTES_CRC_ERROR_COUNT);
    EXPECT_EQ(rawbytes::crcUpdate(reg, data.data() + 1000, data.size() - 1000), RAWBYTES_CRC_OK);
    EXPECT_EQ(reg, whole);
    const std::uint32_t tail = rawbytes::crcFold(0, data.data() + 1000, data.size() - 1000);
    EXPECT_EQ(rawbytes::crcCombine(rawbytes::crcFold(rawbytes::crcStart, data.data(), 1000), tail,
                                   data.size() - 1000),
              whole);
    EXPECT_STREQ(rawbytes::crcKernel(), rawbytes_crc_kernel());
    EXPECT_FALSE(rawbytes::crcForceKernel(nullptr));
    EXPECT_FALSE(rawbytes::crcForceKernel("no-such-kernel"));
    // Leaves the portable kernel active; the fixture puts the earlier one back.
    EXPECT_TRUE(rawbytes::crcForceKernel("portable"));
    EXPECT_STREQ(rawbytes::crcKernel(), "portable");
}

} // namespace
