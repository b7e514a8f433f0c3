// A C++ user of the installed library, through rawbytes/crc.hpp. Prints its
// success line, with the label given as the first argument, only when every
// check held.
#include <rawbytes/crc.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int failures = 0;

// A failed check is printed and counted but does not end the program, so one run can report
// several failures.
void expect(bool ok, const char *what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main(int argc, char **argv) {
    const unsigned char abcd[4] = {0x61, 0x62, 0x63, 0x64};
    // Updated in place: after abcd it holds 0x4D106D25, which crcFinish inverts to 0xB2EF92DA. The
    // later checks build on that value.
    std::uint32_t reg = rawbytes::crcStart;
    const std::string kernel = rawbytes::crcKernel();
    expect(argc == 3, "usage: check LABEL VERSION");
    expect(rawbytes::crcFold(rawbytes::crcStart, abcd, 4) == 0x4D106D25U, "fold of abcd");
    expect(rawbytes::crcUpdate(reg, abcd, 4) == RAWBYTES_CRC_OK, "update of abcd");
    expect(rawbytes::crcFinish(reg) == 0xB2EF92DAU, "finished register of abcd");
    expect(rawbytes::crcUpdate(reg, abcd, 2) == RAWBYTES_CRC_ERROR_COUNT, "count 2 refused");
    expect(rawbytes::crcFinish(reg) == 0xB2EF92DAU, "register kept after a refusal");
    // A piece folded from register 0 can be joined to an earlier register knowing only its length.
    // The result must equal folding abcd straight on from reg.
    expect(rawbytes::crcCombine(reg, rawbytes::crcFold(0, abcd, 4), 4) ==
               rawbytes::crcFold(reg, abcd, 4),
           "combine");
    expect(!kernel.empty(), "a kernel name");
    expect(!rawbytes::crcForceKernel(nullptr), "NULL kernel refused");
    expect(rawbytes::crcForceKernel(kernel.c_str()), "active kernel forced");
    // argc is tested first so that argv[2] is not read when arguments are missing.
    expect(argc == 3 && std::strcmp(rawbytes::crcVersion(), argv[2]) == 0, "version");
    if (failures != 0) {
        return 1;
    }
    std::printf("rawbytes consumer ok: %s, kernel %s\n", argv[1], kernel.c_str());
    return 0;
}
