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

#include <getopt.h>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace {

const char usage[] =
    "Usage: mexrun [OPTION]... PLUGIN [ARGUMENT]...\n"
    "Load the MEX plug-in file PLUGIN, call its gateway the way MATLAB does with\n"
    "each ARGUMENT read as a MATLAB literal, and show what the call printed and\n"
    "returned.\n"
    "\n"
    "      --nlhs=N     request N outputs, 0 to 1024 (default 1; 0 is a statement\n"
    "                     call, which still gets one output slot)\n"
    "      --audit      after the outputs, count the arrays the call left (below)\n"
    "      --version    print PLUGIN's mexVersion text instead of calling it\n"
    "                     (Linux plug-ins)\n"
    "      --help       show this help and exit\n"
    "\n"
    "Output:\n"
    " What the call printed, then each filled output slot: \"plhs[K] = CLASS MxN\",\n"
    " its elements (real, then imaginary) and its data bytes in memory order.\n"
    " \"plhs[K] not assigned\" marks a requested output the gateway left empty, and\n"
    " \"error: MESSAGE\" a call that raised an error.\n"
    "\n"
    "With --audit, two more lines:\n"
    " created: N     arrays the call created that were still alive at its end\n"
    " unplaced: N    those of them in no output slot: arrays that MATLAB would\n"
    "                  free after the call (after a failed call, all of them); after\n"
    "                  a call that returned, a plug-in making arrays it never hands\n"
    "                  back\n"
    "\n"
    "ARGUMENT literals, built as MATLAB R2019b and later builds them:\n"
    "  uint8([97 98 99 100])  uint32(4294967295)  int8(-3)  single(1.5)  'text'\n"
    "  double([1 2; 3 4])  logical([1 0])  true  [1 2 3]  1+2i  pi  Inf  NaN\n"
    "  0x61626364 (uint32)  0b101 (uint8)  0xFFs8 (int8 -1)  0x1u16\n"
    "  [uint8(200) 300] (uint8, saturated)  ['a' 66] (char)  [[1 2]; 3 4]\n"
    "  uint8([])  ''  zeros(1, 0, 'uint8')  complex(uint8([1 2]), uint8([3 4]))\n"
    "  sparse(logical([1 0; 0 1]))  sparse([0 2.5])  cell(1, 1)  struct()\n"
    "  mxarray(CLASS_NUMBER, M, N)\n"
    "\n"
    "Exit status:\n"
    " 0  the call returned\n"
    " 1  the call raised an error, or the output could not be written\n"
    " 2  mexrun could not make the call: a usage error, a plug-in that does not\n"
    "      load, an argument that is not a literal it builds\n";

// Every message goes to standard error, as "mexrun: MESSAGE".
void say(const std::string &message) { std::fprintf(stderr, "mexrun: %s\n", message.c_str()); }

int fail(const std::string &message) {
    say(message);
    return 2;
}

int usageError(const std::string &message) {
    say(message);
    std::fputs("Try 'mexrun --help' for more information.\n", stderr);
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

enum : int { nlhsOption = 256, auditOption, versionOption, helpOption };

const struct option longOptions[] = {
    {"nlhs", required_argument, nullptr, nlhsOption},
    {"audit", no_argument, nullptr, auditOption},
    {"version", no_argument, nullptr, versionOption},
    {"help", no_argument, nullptr, helpOption},
    {nullptr, 0, nullptr, 0},
};

// getopt_long's own messages are off (they would name argv[0], and differ
// between glibc and mingw-w64); this says what was wrong with word.
int optionError(const char *word) {
    if (optopt > 0 && optopt < nlhsOption) {
        return usageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
    }
    const std::string given(word);
    const std::string name = given.substr(2, given.find('=') - 2);
    for (const option *o = longOptions; !name.empty() && o->name != nullptr; ++o) {
        if (std::strncmp(o->name, name.c_str(), name.size()) == 0) {
            return usageError(o->has_arg == required_argument
                                  ? "option '--" + std::string(o->name) + "' requires an argument"
                                  : "option '--" + std::string(o->name) + "' takes no value");
        }
    }
    return usageError("unrecognized option '" + given + "'");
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
    opterr = 0;
    optind = 0; // a fresh scan, as getopt_long's first
    // '+': options end at PLUGIN, so an argument such as -5 stays a literal.
    for (;;) {
        const int option = getopt_long(argc, argv, "+:", longOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case nlhsOption:
            if (!parseOutputCount(optarg, nlhs)) {
                return usageError("invalid --nlhs value '" + std::string(optarg) +
                                  "': needs a whole number from 0 to " +
                                  std::to_string(maxOutputs));
            }
            break;
        case auditOption:
            audit = true;
            break;
        case versionOption:
            version = true;
            break;
        case helpOption:
            std::fputs(usage, stdout);
            // --version is the plug-in's text; the release shows here.
            std::printf("\nmexrun %s\n", RELEASE_VERSION);
            return 0;
        default:
            return optionError(argv[optind - 1]);
        }
    }
    const int i = optind;
    if (i >= argc) {
        return usageError("missing PLUGIN operand");
    }
    host::Plugin plugin;
    std::string error;
    const std::vector<std::string> texts = literalTexts(i, argc, argv);
    if (!host::loadPlugin(texts[0], plugin, error)) {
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
        mxArray *arg = host::createFromLiteral(text, error);
        if (arg == nullptr) {
            return fail("argument '" + text + "': " + error);
        }
        args.arrays.push_back(arg);
    }

    host::CallResult result = host::callGateway(plugin.gateway, nlhs, args.arrays);
    std::fwrite(result.printed.data(), 1, result.printed.size(), stdout);
    if (result.failed) {
        std::printf("error: %s\n", result.error.c_str());
    }
    size_t placed = 0;
    for (size_t slot = 0; slot < result.outputs.size(); ++slot) {
        if (result.outputs[slot] != nullptr) {
            ++placed;
            std::printf("plhs[%zu] = %s", slot, host::render(result.outputs[slot]).c_str());
        } else if (!result.failed && static_cast<int>(slot) < nlhs) {
            // MATLAB refuses such a call once the gateway returns.
            std::printf("plhs[%zu] not assigned\n", slot);
        }
    }
    if (audit) {
        std::printf("created: %zu\n", result.created);
        std::printf("unplaced: %zu\n", result.created - placed);
    }
    host::releaseOutputs(result);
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
