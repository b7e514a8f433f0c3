/* Preloaded into the aarch64 test programs under QEMU, whose CPU models all
 * have PMULL: getauxval then reports the CPU without PMULL, AES and SHA3, so
 * the probe sees an ARM core without the crypto extension and the
 * dispatcher must fall back to the portable kernel. Test use only. */
#define _GNU_SOURCE
#include <asm/hwcap.h>
#include <dlfcn.h>
#include <sys/auxv.h>

unsigned long getauxval(unsigned long type) {
    /* Looked up on every call, which threads may make at once. */
    unsigned long (*real)(unsigned long);
    *(void **)&real = dlsym(RTLD_NEXT, "getauxval");
    const unsigned long value = real(type);
    return type == AT_HWCAP ? value & ~(unsigned long)(HWCAP_PMULL | HWCAP_AES | HWCAP_SHA3)
                            : value;
}
