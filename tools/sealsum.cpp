// sealsum: the word-order CRC-32 of files, as sealfold(data, init) computes it.
#include "crc_engine.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char usage[] =
    "usage: sealsum [--init HEX] [--raw] [--] [FILE...]\n"
    "\n"
    "Prints the word-order CRC-32 of each FILE as sealfold(data, init) returns it:\n"
    "bytes are taken in groups of four, last byte first, through the reflected\n"
    "CRC-32 (polynomial 0xEDB88320), and the register is inverted once at the end.\n"
    "With no FILE, or when FILE is -, standard input is read.\n"
    "\n"
    "Each line shows the value in hex, its four bytes most significant first (the\n"
    "order of sealfold's result) and the file name:\n"
    "  b2ef92da  b2 ef 92 da  name\n"
    "\n"
    "  --init HEX  starting register, fed as given (not inverted); default ffffffff\n"
    "  --raw       print the register before the final inversion, so a long stream\n"
    "              can be summed in parts: pass each part's value as --init of the\n"
    "              next and leave --raw off for the last part\n"
    "  --help      show this text\n"
    "\n"
    "A file whose length is not a multiple of four has no checksum; it and any file\n"
    "that cannot be read are reported on standard error, the remaining files are\n"
    "still summed, and the exit status is 1. Usage errors exit with status 2.\n";

// Large enough to amortise the calls, a multiple of four, and far below the
// engine's 32-bit count.
constexpr std::size_t bufferSize = std::size_t{1} << 20;

bool parseHex32(const char *text, std::uint32_t &value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 8) {
        return false;
    }
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

// Folds the whole stream into reg. Reads may end anywhere, so up to three
// bytes of an incomplete group wait at the front of the buffer for the rest.
bool sumStream(std::FILE *stream, const char *name, std::vector<std::uint8_t> &buffer,
               std::uint32_t &reg) {
    std::uint64_t total = 0;
    std::size_t pending = 0;
    for (;;) {
        const std::size_t got =
            std::fread(buffer.data() + pending, 1, buffer.size() - pending, stream);
        if (got == 0) {
            break;
        }
        total += got;
        pending += got;
        const std::size_t whole = pending & ~std::size_t{3};
        reg = checksum::crcFoldWordOrder(reg, buffer.data(), static_cast<std::uint32_t>(whole));
        std::memmove(buffer.data(), buffer.data() + whole, pending - whole);
        pending -= whole;
    }
    if (std::ferror(stream) != 0) {
        std::fprintf(stderr, "sealsum: %s: read error: %s\n", name, std::strerror(errno));
        return false;
    }
    if (pending != 0) {
        std::fprintf(stderr, "sealsum: %s: length %llu bytes is not a multiple of four\n", name,
                     static_cast<unsigned long long>(total));
        return false;
    }
    return true;
}

bool sumFile(const char *name, std::uint32_t init, bool raw, std::vector<std::uint8_t> &buffer) {
    const bool isStdin = std::strcmp(name, "-") == 0;
    std::FILE *stream = isStdin ? stdin : std::fopen(name, "rb");
    if (stream == nullptr) {
        std::fprintf(stderr, "sealsum: %s: cannot open: %s\n", name, std::strerror(errno));
        return false;
    }
    std::uint32_t reg = init;
    const bool ok = sumStream(stream, name, buffer, reg);
    if (isStdin) {
        std::clearerr(stdin);
    } else {
        std::fclose(stream);
    }
    if (!ok) {
        return false;
    }
    const std::uint32_t value = raw ? reg : checksum::crcFinish(reg);
    std::uint8_t bytes[4];
    checksum::storeMsbFirst(value, bytes);
    std::printf("%08lx  %02x %02x %02x %02x  %s\n", static_cast<unsigned long>(value), bytes[0],
                bytes[1], bytes[2], bytes[3], name);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::uint32_t init = 0xFFFFFFFFU;
    bool raw = false;
    std::vector<const char *> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsDone || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            files.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            optionsDone = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(arg, "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(arg, "--init") == 0 || std::strncmp(arg, "--init=", 7) == 0) {
            const char *value = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            if (value == nullptr || !parseHex32(value, init)) {
                std::fprintf(stderr, "sealsum: --init needs 1 to 8 hex digits, got '%s'\n",
                             value == nullptr ? "" : value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "sealsum: unknown option '%s' (try --help)\n", arg);
            return 2;
        }
    }
    if (files.empty()) {
        files.push_back("-");
    }

    std::vector<std::uint8_t> buffer(bufferSize);
    bool allOk = true;
    for (const char *name : files) {
        allOk = sumFile(name, init, raw, buffer) && allOk;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "sealsum: cannot write the results\n");
        return 1;
    }
    return allOk ? 0 : 1;
}
