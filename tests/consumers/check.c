/* A C user of the installed library: the known vector through both folds, a
 * refusal, the kernel's name and the version. Prints its success line, with
 * the label given as the first argument, only when every check held. */
#include <rawbytes/crc.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(int argc, char **argv) {
    const unsigned char abcd[4] = {0x61, 0x62, 0x63, 0x64};
    uint32_t reg = 0xFFFFFFFFu;
    const char *kernel = rawbytes_crc_kernel();
    expect(argc == 3, "usage: check LABEL VERSION");
    expect(rawbytes_crc_fold(0xFFFFFFFFu, abcd, 4) == 0x4D106D25u, "fold of abcd");
    expect(rawbytes_crc_fold(0x12345678u, NULL, 0) == 0x12345678u, "fold of nothing");
    expect(rawbytes_crc_update(&reg, abcd, 4) == RAWBYTES_CRC_OK, "update of abcd");
    expect((reg ^ 0xFFFFFFFFu) == 0xB2EF92DAu, "finished register of abcd");
    expect(rawbytes_crc_update(&reg, abcd, 3) == RAWBYTES_CRC_ERROR_COUNT, "count 3 refused");
    expect(rawbytes_crc_update(&reg, NULL, 4) == RAWBYTES_CRC_ERROR_NULL_DATA, "NULL refused");
    expect((reg ^ 0xFFFFFFFFu) == 0xB2EF92DAu, "register kept after refusals");
    expect(rawbytes_crc_combine(0x4D106D25u, rawbytes_crc_fold(0, abcd, 4), 4) ==
               rawbytes_crc_fold(0x4D106D25u, abcd, 4),
           "combine");
    expect(kernel != NULL && kernel[0] != '\0', "a kernel name");
    expect(rawbytes_crc_force_kernel("no-such-kernel") == 0, "unknown kernel refused");
    expect(kernel != NULL && rawbytes_crc_force_kernel(kernel) == 1, "active kernel forced");
    expect(argc == 3 && strcmp(rawbytes_crc_version(), argv[2]) == 0, "version");
    if (failures != 0) {
        return 1;
    }
    printf("rawbytes consumer ok: %s, kernel %s\n", argv[1], kernel);
    return 0;
}
