/* Loads a plug-in as a Linux host does, binding everything at once, and says
   whether the dynamic loader took it.
   usage: dlopen_probe FILE             succeeds when FILE loads
          dlopen_probe FILE TEXT        succeeds when loading fails with TEXT */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fputs("usage: dlopen_probe FILE [EXPECTED_ERROR]\n", stderr);
        return 2;
    }
    void *handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const char *error = handle == NULL ? dlerror() : NULL;
    if (argc == 2) {
        if (handle == NULL) {
            fprintf(stderr, "not loaded: %s\n", error);
            return 1;
        }
        puts("loaded");
        return 0;
    }
    if (handle != NULL) {
        fputs("loaded, but the loader should have refused it\n", stderr);
        return 1;
    }
    printf("refused: %s\n", error);
    return strstr(error, argv[2]) != NULL ? 0 : 1;
}
