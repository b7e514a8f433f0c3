/* Loads the shared library by path at run time, as ctypes or loadlibrary do,
 * and calls the fold. The internal C++ symbols must not be reachable. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef uint32_t (*FoldFunction)(uint32_t, const void *, size_t);
typedef const char *(*NameFunction)(void);

int main(int argc, char **argv) {
    const unsigned char abcd[4] = {0x61, 0x62, 0x63, 0x64};
    void *library = NULL;
    FoldFunction fold = NULL;
    NameFunction kernel = NULL;
    NameFunction version = NULL;
    if (argc != 4) {
        printf("usage: dlopen LIBRARY LABEL VERSION\n");
        return 1;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("FAILED: dlopen: %s\n", dlerror());
        return 1;
    }
    /* Through a union: ISO C has no cast from an object pointer to a function pointer. */
    {
        union {
            void *object;
            FoldFunction fold;
            NameFunction name;
        } symbol;
        symbol.object = dlsym(library, "rawbytes_crc_fold");
        fold = symbol.fold;
        symbol.object = dlsym(library, "rawbytes_crc_kernel");
        kernel = symbol.name;
        symbol.object = dlsym(library, "rawbytes_crc_version");
        version = symbol.name;
    }
    if (fold == NULL || kernel == NULL || version == NULL) {
        printf("FAILED: a C function is missing\n");
        return 1;
    }
    if (dlsym(library, "_ZN8checksum6detail10activeFoldE") != NULL ||
        dlsym(library, "_ZN8checksum14crcForceKernelENS_9CrcKernelE") != NULL) {
        printf("FAILED: an internal symbol is exported\n");
        return 1;
    }
    if (fold(0xFFFFFFFFu, abcd, 4) != 0x4D106D25u ||
        (fold(0xFFFFFFFFu, abcd, 4) ^ 0xFFFFFFFFu) != 0xB2EF92DAu) {
        printf("FAILED: fold of abcd\n");
        return 1;
    }
    if (strcmp(version(), argv[3]) != 0) {
        printf("FAILED: version %s\n", version());
        return 1;
    }
    printf("rawbytes consumer ok: %s, kernel %s\n", argv[2], kernel());
    return dlclose(library);
}
