// sealsum's command line, apart from main, so that tests can run the whole
// tool with a seam in its fold.
#ifndef SEALSUM_CLI_H
#define SEALSUM_CLI_H

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sealsum {

struct ToolSeams {
    // Given to every fold as FoldPlan::afterPiece.
    std::function<void(std::uint64_t piece)> afterPiece;
    // Bytes per mapped piece instead of the tool's own choice, when nonzero;
    // then every regular file is mapped, however small.
    std::uint64_t pieceSize = 0;
    // Bytes a --check list's line buffer may grow to, when nonzero: a limit
    // below the system's, so that a test can meet a line memory cannot hold.
    std::size_t listBufferLimit = 0;
};

// Everything main does: the exit status for argv.
int runSealsum(int argc, char **argv, const ToolSeams &seams = {});

} // namespace sealsum

#endif
