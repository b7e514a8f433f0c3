/* rawbytes-crc: CRC-32, the C API. Two byte orders of one CRC: the word
 * order (the register sealfold keeps), and the standard CRC-32 of zip,
 * gzip, PNG and zlib's crc32().
 *
 * For the word order, the data is read as the little-endian 32-bit words it holds, so its
 * length is a multiple of four bytes. The register is reflected, with the
 * polynomial of zlib's crc32; a fold starts from 0xFFFFFFFF and the checksum
 * is the finished register, reg ^ 0xFFFFFFFF. A fold may be continued from
 * the register it returns, at any multiple of four.
 *
 * The fastest kernel this CPU runs is chosen on the first call and kept;
 * the environment variable CRC_FAST_KERNEL, read on that call, or
 * rawbytes_crc_force_kernel() choose another. Every function may be called
 * from several threads at once. */
#ifndef RAWBYTES_CRC_H
#define RAWBYTES_CRC_H

#include <stddef.h>
#include <stdint.h>

/* The library is built with hidden symbols; these are its exports. */
#if defined(__GNUC__) && !defined(_WIN32)
#define RAWBYTES_CRC_API __attribute__((visibility("default")))
#else
#define RAWBYTES_CRC_API
#endif

/* Results of rawbytes_crc_update. */
#define RAWBYTES_CRC_OK 0
/* data is NULL while count is not 0. */
#define RAWBYTES_CRC_ERROR_NULL_DATA 1
/* count is not a multiple of four. */
#define RAWBYTES_CRC_ERROR_COUNT 2
/* reg is NULL. */
#define RAWBYTES_CRC_ERROR_NULL_REG 3

#ifdef __cplusplus
extern "C" {
#endif

/* The register after count bytes of data, folded from reg; unfinished. The
 * fast path, which checks nothing: count must be a multiple of four, and
 * data must point to count readable bytes (any alignment), or may be NULL
 * when count is 0, which returns reg. */
RAWBYTES_CRC_API uint32_t rawbytes_crc_fold(uint32_t reg, const void *data, size_t count);

/* The checked fold: folds count bytes of data into *reg and returns
 * RAWBYTES_CRC_OK. NULL data with count 0 folds nothing. On any error it
 * returns that error's code (checked in the order listed above) and leaves
 * *reg unchanged. */
RAWBYTES_CRC_API int rawbytes_crc_update(uint32_t *reg, const void *data, size_t count);

/* The register of stream A followed by stream B, from A's register, B's
 * register folded from 0 and B's length in bytes, without B's data. */
RAWBYTES_CRC_API uint32_t rawbytes_crc_combine(uint32_t reg_a, uint32_t reg_b, uint64_t count_b);

/* The standard CRC-32, with the contract of zlib's crc32(): the finished
 * CRC of crc's stream followed by len bytes of data (any length, any
 * alignment). Start from 0; NULL data with len 0 returns crc. */
RAWBYTES_CRC_API uint32_t rawbytes_crc32(uint32_t crc, const void *data, size_t len);

/* As zlib's crc32_combine(): the CRC-32 of stream 1 followed by stream 2,
 * from both CRC-32 values and stream 2's length in bytes. */
RAWBYTES_CRC_API uint32_t rawbytes_crc32_combine(uint32_t crc1, uint32_t crc2, uint64_t len2);

/* The active kernel's name, "portable" or one of the carry-less kernels this
 * build has (docs/fast-library.md lists them). A static string. */
RAWBYTES_CRC_API const char *rawbytes_crc_kernel(void);

/* Makes every later call run the named kernel. Returns 1 when it switched
 * (or that kernel was active already), 0 for NULL, an unknown name or a
 * kernel this CPU cannot run; the active kernel then stays as it was. */
RAWBYTES_CRC_API int rawbytes_crc_force_kernel(const char *name);

/* The library's version, e.g. "1.0.0". A static string. */
RAWBYTES_CRC_API const char *rawbytes_crc_version(void);

#ifdef __cplusplus
}
#endif

#endif
