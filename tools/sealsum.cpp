// sealsum: the word-order CRC-32 of files, as sealfold(data, init) computes it.
#include "sealsum_cli.h"

int main(int argc, char **argv) { return sealsum::runSealsum(argc, argv); }
