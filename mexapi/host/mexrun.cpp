// mexrun: calls a MEX plug-in's gateway from the command line, the way
// MATLAB would, and shows what the call printed and returned.
#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace {

const char usage[] =
    "usage: mexrun [--nlhs N] [--audit] [--version] PLUGIN [ARGUMENT...]\n"
    "\n"
    "Loads PLUGIN, calls its gateway with the ARGUMENTs and prints what the call\n"
    "printed, then each output (class, size, elements, data bytes in memory order)\n"
    "or 'error: MESSAGE'. Exit status: 0 done, 1 the call raised an error or\n"
    "the output could not be written, 2 mexrun itself could not run it.\n"
    "\n"
    "  --nlhs N    number of requested outputs, 0 to 1024 (default 1; 0 is a\n"
    "              statement call)\n"
    "  --audit     also print how many arrays the call created and left alive\n"
    "  --version   print the plug-in's mexVersion text (Linux plug-ins)\n"
    "\n"
    "ARGUMENT literals: uint8([97 98 99 100])  uint32(4294967295)  uint32(0x61626364)\n"
    "  double([1 2; 3 4])  int8(-3)  single(1.5)  logical([1 0])  'text'\n"
    "  true  uint8([])  zeros(1, 0, 'uint8')  complex(uint8([1 2]), uint8([3 4]))\n"
    "  sparse(logical([1 0; 0 1]))  sparse([0 2.5])  cell(1, 1)  struct()\n"
    "  mxarray(CLASS_NUMBER, M, N)\n";

int fail(const std::string &message) {
    std::fprintf(stderr, "mexrun: %s\n", message.c_str());
    return 2;
}

// More outputs than any MATLAB call requests; keeps the slot lists small.
constexpr long maxOutputs = 1024;

// A whole decimal number from 0 to maxOutputs, nothing else.
bool parseOutputCount(const char *text, int &count) {
    if (text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > maxOutputs) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

struct Arguments {
    std::vector<mxArray *> arrays;
    Arguments() = default;
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;
    ~Arguments() {
        for (mxArray *array : arrays) {
            mxDestroyArray(array);
        }
    }
};

// The arguments from first on (the plug-in path and the literals) as UTF-8.
// Windows hands main its arguments in the ANSI code page, which cannot hold
// every character, so there they are taken from the UTF-16 command line.
std::vector<std::string> literalTexts(int first, int argc, char **argv) {
    std::vector<std::string> texts(argv + first, argv + argc);
#ifdef _WIN32
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr && count == argc) {
        for (int i = first; i < argc; ++i) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                std::string text(static_cast<size_t>(size), '\0');
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], size, nullptr, nullptr);
                text.resize(static_cast<size_t>(size - 1));
                texts[static_cast<size_t>(i - first)] = text;
            }
        }
    }
    LocalFree(wide);
#endif
    return texts;
}

int run(int argc, char **argv) {
    int nlhs = 1;
    bool audit = false;
    bool version = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--nlhs") == 0) {
            if (i + 1 >= argc || !parseOutputCount(argv[i + 1], nlhs)) {
                return fail("--nlhs takes a whole number from 0 to " + std::to_string(maxOutputs) +
                            (i + 1 < argc ? ", not '" + std::string(argv[i + 1]) + "'" : ""));
            }
            ++i;
        } else if (std::strcmp(argv[i], "--audit") == 0) {
            audit = true;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            version = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            // --version is the plug-in's text; the release shows here.
            std::printf("mexrun %s\n", RELEASE_VERSION);
            std::fputs(usage, stdout);
            return 0;
        } else {
            return fail("unknown option '" + std::string(argv[i]) + "'; see mexrun --help");
        }
    }
    if (i >= argc) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::vector<std::string> texts = literalTexts(i, argc, argv);
    mexhost::Plugin plugin;
    std::string error;
    if (!mexhost::loadPlugin(texts[0], plugin, error)) {
        return fail(error);
    }
    if (version) {
        if (plugin.version == nullptr) {
            return fail("the plug-in has no mexVersion export");
        }
        std::printf("%s\n", plugin.version());
        return 0;
    }
    Arguments args;
    for (size_t k = 1; k < texts.size(); ++k) {
        const std::string &text = texts[k];
        mxArray *arg = mexhost::createFromLiteral(text, error);
        if (arg == nullptr) {
            return fail("argument '" + text + "': " + error);
        }
        args.arrays.push_back(arg);
    }

    mexhost::CallResult result = mexhost::callGateway(plugin.gateway, nlhs, args.arrays);
    std::fwrite(result.printed.data(), 1, result.printed.size(), stdout);
    if (result.failed) {
        std::printf("error: %s\n", result.error.c_str());
    }
    size_t placed = 0;
    for (size_t slot = 0; slot < result.outputs.size(); ++slot) {
        if (result.outputs[slot] != nullptr) {
            ++placed;
            std::printf("plhs[%zu] = %s", slot, mexhost::render(result.outputs[slot]).c_str());
        } else if (!result.failed && static_cast<int>(slot) < nlhs) {
            // MATLAB refuses such a call once the gateway returns.
            std::printf("plhs[%zu] not assigned\n", slot);
        }
    }
    if (audit) {
        std::printf("created: %zu\n", result.created);
        std::printf("unplaced: %zu\n", result.created - placed);
    }
    mexhost::releaseOutputs(result);
    return result.failed ? 1 : 0;
}

// Output that did not reach its file (a full disk, a closed pipe) must not
// pass for a result: the message goes to standard error, the status is 1.
int flushOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int cause = errno;
        std::fprintf(stderr, "mexrun: cannot write the output: %s\n", std::strerror(cause));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return flushOutput(run(argc, argv));
    } catch (const std::bad_alloc &) {
        return fail("out of memory");
    } catch (const std::exception &e) {
        return fail(e.what());
    }
}
