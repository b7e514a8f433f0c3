/* A user's program against the installed library: every C function checked
 * against a bit-at-a-time fold written here, on every kernel this CPU runs.
 * usage: crc_program VERSION   (the version the library must report)
 * Prints "crc_program: ok" last when every check passed. */
#include <rawbytes/crc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what, size_t at) {
    if (!ok) {
        printf("FAIL %s (at %zu)\n", what, at);
        failures++;
    }
}

/* The reflected CRC-32 register, one bit at a time, over each 32-bit word
 * of the data taken most significant byte first. */
static uint32_t reference(uint32_t reg, const unsigned char *data, size_t count) {
    for (size_t k = 0; k < count; k++) {
        reg ^= data[4 * (k / 4) + 3 - k % 4];
        for (int bit = 0; bit < 8; bit++) {
            reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
        }
    }
    return reg;
}

static uint64_t state = 0x9E3779B97F4A7C15u;
static unsigned char nextByte(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (unsigned char)(state >> 56);
}

static void checkKernel(const unsigned char *data, size_t size) {
    const char *kernel = rawbytes_crc_kernel();
    printf("kernel %s\n", kernel);
    /* "abcd" in word order is "dcba", whose CRC-32 is 0xb2ef92da. */
    check((rawbytes_crc_fold(0xFFFFFFFFu, "abcd", 4) ^ 0xFFFFFFFFu) == 0xB2EF92DAu, "abcd", 4);
    check(rawbytes_crc_fold(0x12345678u, NULL, 0) == 0x12345678u, "empty fold", 0);
    for (size_t count = 0; count <= size; count += count < 2048 ? 4 : 4096 + 4) {
        uint32_t start = (uint32_t)state;
        uint32_t want = reference(start, data, count);
        check(rawbytes_crc_fold(start, data, count) == want, "fold", count);
        uint32_t reg = start;
        check(rawbytes_crc_update(&reg, data, count) == RAWBYTES_CRC_OK && reg == want, "update",
              count);
        /* Two pieces: continued, and combined without the second's data. */
        size_t split = 4 * ((count / 4) * (size_t)nextByte() / 255);
        uint32_t first = rawbytes_crc_fold(start, data, split);
        check(rawbytes_crc_fold(first, data + split, count - split) == want, "continued", count);
        uint32_t second = rawbytes_crc_fold(0, data + split, count - split);
        check(rawbytes_crc_combine(first, second, count - split) == want, "combine", count);
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: crc_program VERSION\n");
        return 2;
    }
    check(strcmp(rawbytes_crc_version(), argv[1]) == 0, "version", 0);

    enum { size = 1 << 16 };
    unsigned char *data = malloc(size);
    if (data == NULL) {
        return 2;
    }
    for (size_t i = 0; i < size; i++) {
        data[i] = nextByte();
    }

    /* Refusals of the checked fold, each leaving the register as it was. */
    uint32_t reg = 0xCAFEF00Du;
    check(rawbytes_crc_update(&reg, data, 3) == RAWBYTES_CRC_ERROR_COUNT && reg == 0xCAFEF00Du,
          "count", 3);
    check(rawbytes_crc_update(&reg, NULL, 4) == RAWBYTES_CRC_ERROR_NULL_DATA && reg == 0xCAFEF00Du,
          "null data", 4);
    check(rawbytes_crc_update(NULL, data, 4) == RAWBYTES_CRC_ERROR_NULL_REG, "null reg", 4);
    check(rawbytes_crc_update(&reg, NULL, 0) == RAWBYTES_CRC_OK && reg == 0xCAFEF00Du,
          "empty update", 0);
    check(rawbytes_crc_force_kernel("no such kernel") == 0, "unknown kernel", 0);
    check(rawbytes_crc_force_kernel(NULL) == 0, "null kernel", 0);

    checkKernel(data, size);
    const char *names[] = {"portable", "pclmul128", "vpclmul256", "vpclmul512"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        if (rawbytes_crc_force_kernel(names[i])) {
            check(strcmp(rawbytes_crc_kernel(), names[i]) == 0, "forced kernel", i);
            checkKernel(data, size);
        }
    }
    check(rawbytes_crc_force_kernel("portable") == 1, "portable kernel", 0);
    free(data);

    if (failures != 0) {
        printf("crc_program: %d failures\n", failures);
        return 1;
    }
    printf("crc_program: ok\n");
    return 0;
}
