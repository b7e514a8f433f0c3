// sealsum with one change made to a file once the first piece of a fold is
// done, to show what the tool reports for a file that changes under it:
//
//   sealsum_seam CHANGE FILE [sealsum arguments...]
//
// CHANGE is one of test_tools::fileChanges(). The pieces are one page long,
// so that every thread count gets pieces of its own.
#include "file_change.h"
#include "sealsum_cli.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("usage: sealsum_seam CHANGE FILE [sealsum arguments...]\n", stderr);
        return 2;
    }
    const std::string change = argv[1];
    const std::string path = argv[2];
    std::once_flag once;
    sealsum::ToolSeams seams;
    seams.pieceSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    seams.afterPiece = [&](std::uint64_t) {
        std::call_once(once, [&] {
            if (!test_tools::changeFile(path, change)) {
                std::fprintf(stderr, "sealsum_seam: cannot %s %s\n", change.c_str(), path.c_str());
                std::_Exit(3);
            }
        });
    };
    argv[2] = argv[0];
    return sealsum::runSealsum(argc - 2, argv + 2, seams);
}
