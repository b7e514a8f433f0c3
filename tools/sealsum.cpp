// sealsum: the word-order CRC-32 of files, as sealfold(data, init) computes it.
#include "crc_engine.h"
#include "sealsum_core.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char usage[] =
    "usage: sealsum [OPTION...] [--] [FILE...]\n"
    "       sealsum --check [OPTION...] [--] [LIST...]\n"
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
    "  --init HEX    starting register, fed as given (not inverted); default ffffffff\n"
    "  --raw         print the register before the final inversion, so a long stream\n"
    "                can be summed in parts: pass each part's value as --init of the\n"
    "                next and leave --raw off for the last part\n"
    "  -c, --check   read lines in the format above from each LIST (or standard\n"
    "                input) and check each named file against its value, with the\n"
    "                --init and --raw given here; prints NAME: OK or NAME: FAILED\n"
    "  -j, --jobs N  sum large files on N threads (default: the cores this process\n"
    "                may use); the result is the same for every N\n"
    "  --progress    show progress on standard error, if it is a terminal (shown\n"
    "                anyway there for inputs over 1 GiB)\n"
    "  --no-progress never show progress\n"
    "  --help        show this text\n"
    "  --version     show the release number\n"
    "\n"
    "A file whose length is not a multiple of four has no checksum; it and any file\n"
    "that cannot be read are reported on standard error, the remaining files are\n"
    "still summed, and the exit status is 1. With --check, the exit status is 1 when\n"
    "any file fails or cannot be read or any line is improperly formatted; such\n"
    "lines are reported with their line number. Usage errors exit with status 2.\n";

constexpr std::uint64_t progressThreshold = std::uint64_t{1} << 30;
constexpr unsigned maxJobs = 1024;

enum class ProgressMode { automatic, always, never };

struct Options {
    std::uint32_t init = 0xFFFFFFFFU;
    bool raw = false;
    bool check = false;
    ProgressMode progress = ProgressMode::automatic;
    sealsum::FoldPlan plan;
};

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

bool parseJobs(const char *text, unsigned &jobs) {
    unsigned long value = 0;
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(*text - '0');
        if (value > maxJobs) {
            return false;
        }
    }
    jobs = static_cast<unsigned>(value);
    return jobs != 0;
}

unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

std::string humanBytes(double bytes) {
    const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string clockTime(double seconds) {
    const auto total = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
    }
    return text;
}

// One line on standard error, redrawn a few times a second while an input is
// folded and erased when it is done, so that results on the same terminal
// stay clean. Only ever drawn on a terminal.
class ProgressDisplay {
  public:
    ProgressDisplay(const Options &options, const std::string &name, std::uint64_t size)
        : name_(name), size_(size) {
        if (options.progress == ProgressMode::never || isatty(STDERR_FILENO) == 0) {
            return;
        }
        // An input of unknown size shows up once it has passed the threshold.
        forced_ = options.progress == ProgressMode::always || size > progressThreshold;
        if (!forced_ && size != 0) {
            return;
        }
        if (name_.size() > 40) {
            name_ = "..." + name_.substr(name_.size() - 37);
        }
        start_ = Clock::now();
        draw();
        thread_ = std::thread([this] { run(); });
    }
    ~ProgressDisplay() {
        if (!thread_.joinable()) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }
    ProgressDisplay(const ProgressDisplay &) = delete;
    ProgressDisplay &operator=(const ProgressDisplay &) = delete;

    sealsum::Progress *counter() { return thread_.joinable() ? &progress_ : nullptr; }

  private:
    using Clock = std::chrono::steady_clock;

    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        while (
            !wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
            draw();
        }
    }

    void draw() {
        const std::uint64_t done = progress_.done.load(std::memory_order_relaxed);
        if (!forced_ && done <= progressThreshold) {
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        std::string line = "\r" + name_ + "  " + humanBytes(static_cast<double>(done));
        if (size_ != 0) {
            line += " of " + humanBytes(static_cast<double>(size_));
        }
        if (seconds > 0.1 && done != 0) {
            const double rate = static_cast<double>(done) / seconds;
            line += "  " + humanBytes(rate) + "/s";
            if (size_ > done) {
                line += "  " + clockTime(static_cast<double>(size_ - done) / rate) + " left";
            }
        }
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }

    std::string name_;
    std::uint64_t size_;
    bool forced_ = false;
    bool shown_ = false;
    bool stopping_ = false;
    Clock::time_point start_;
    sealsum::Progress progress_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

// The register of one input, or nothing after reporting why it has none.
std::optional<std::uint32_t> sumInput(const std::string &name, const Options &options) {
    const bool isStdin = name == "-";
    const int fd = isStdin ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "sealsum: %s: cannot open: %s\n", name.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    std::optional<std::uint32_t> reg;
    try {
        const sealsum::InputShape shape = sealsum::inspectInput(fd);
        ProgressDisplay display(options, name, shape.size);
        reg = sealsum::foldInput(fd, shape, options.init, options.plan, display.counter());
    } catch (const sealsum::InputError &error) {
        std::fprintf(stderr, "sealsum: %s: %s\n", name.c_str(), error.what());
    }
    if (!isStdin) {
        close(fd);
    }
    return reg;
}

std::uint32_t shownValue(std::uint32_t reg, const Options &options) {
    return options.raw ? reg : checksum::crcFinish(reg);
}

bool sumFiles(const std::vector<std::string> &files, const Options &options) {
    bool allOk = true;
    for (const std::string &name : files) {
        const std::optional<std::uint32_t> reg = sumInput(name, options);
        if (reg) {
            std::fputs(sealsum::formatSumLine(shownValue(*reg, options), name).c_str(), stdout);
        } else {
            allOk = false;
        }
    }
    return allOk;
}

struct CheckCounts {
    unsigned long mismatched = 0;
    unsigned long unreadable = 0;
    unsigned long malformed = 0;
};

// Checks every line of one list; false if the list itself cannot be read.
bool checkList(const std::string &list, const Options &options, CheckCounts &counts) {
    const bool isStdin = list == "-";
    std::FILE *stream = isStdin ? stdin : std::fopen(list.c_str(), "r");
    if (stream == nullptr) {
        std::fprintf(stderr, "sealsum: %s: cannot open: %s\n", list.c_str(), std::strerror(errno));
        return false;
    }
    unsigned long lineNumber = 0;
    unsigned long wellFormed = 0;
    std::string line;
    bool ended = false;
    while (!ended) {
        line.clear();
        int c;
        while ((c = std::fgetc(stream)) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
        }
        ended = c == EOF;
        if (ended && line.empty()) {
            break;
        }
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::uint32_t expected = 0;
        std::string name;
        if (!sealsum::parseSumLine(line, expected, name)) {
            std::fprintf(stderr, "sealsum: %s: line %lu: improperly formatted\n", list.c_str(),
                         lineNumber);
            ++counts.malformed;
            continue;
        }
        ++wellFormed;
        const std::optional<std::uint32_t> reg = sumInput(name, options);
        const bool ok = reg && shownValue(*reg, options) == expected;
        if (!reg) {
            ++counts.unreadable;
        } else if (!ok) {
            ++counts.mismatched;
        }
        std::printf("%s: %s\n", name.c_str(), ok ? "OK" : "FAILED");
    }
    const bool readOk = std::ferror(stream) == 0;
    if (!readOk) {
        std::fprintf(stderr, "sealsum: %s: read error\n", list.c_str());
    }
    if (isStdin) {
        std::clearerr(stdin);
    } else {
        std::fclose(stream);
    }
    if (readOk && wellFormed == 0) {
        std::fprintf(stderr, "sealsum: %s: no properly formatted lines found\n", list.c_str());
        return false;
    }
    return readOk;
}

void warn(unsigned long count, const char *one, const char *many) {
    if (count != 0) {
        std::fprintf(stderr, "sealsum: WARNING: %lu %s\n", count, count == 1 ? one : many);
    }
}

bool checkLists(const std::vector<std::string> &lists, const Options &options) {
    CheckCounts counts;
    bool listsOk = true;
    for (const std::string &list : lists) {
        listsOk = checkList(list, options, counts) && listsOk;
    }
    std::fflush(stdout);
    warn(counts.malformed, "line is improperly formatted", "lines are improperly formatted");
    warn(counts.unreadable, "listed file could not be read", "listed files could not be read");
    warn(counts.mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
    return listsOk && counts.malformed == 0 && counts.unreadable == 0 && counts.mismatched == 0;
}

// The value of an option written as "--name VALUE", "--name=VALUE" or, for
// short options, "-xVALUE"; null when it is missing.
const char *optionValue(const char *arg, const char *longName, char shortName, int &i, int argc,
                        char **argv, bool &matched) {
    const std::size_t longLength = std::strlen(longName);
    matched = true;
    if (std::strcmp(arg, longName) == 0 || (arg[0] == '-' && arg[1] == shortName && arg[2] == 0)) {
        return i + 1 < argc ? argv[++i] : nullptr;
    }
    if (std::strncmp(arg, longName, longLength) == 0 && arg[longLength] == '=') {
        return arg + longLength + 1;
    }
    if (shortName != 0 && arg[0] == '-' && arg[1] == shortName) {
        return arg + 2;
    }
    matched = false;
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    options.plan.threads = availableCores();
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        bool matched = false;
        if (optionsDone || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            files.emplace_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            optionsDone = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("sealsum %s\n", RELEASE_VERSION);
            return 0;
        } else if (std::strcmp(arg, "--raw") == 0) {
            options.raw = true;
        } else if (std::strcmp(arg, "--check") == 0 || std::strcmp(arg, "-c") == 0) {
            options.check = true;
        } else if (std::strcmp(arg, "--progress") == 0) {
            options.progress = ProgressMode::always;
        } else if (std::strcmp(arg, "--no-progress") == 0) {
            options.progress = ProgressMode::never;
        } else if (const char *init = optionValue(arg, "--init", 0, i, argc, argv, matched);
                   matched) {
            if (init == nullptr || !parseHex32(init, options.init)) {
                std::fprintf(stderr, "sealsum: --init needs 1 to 8 hex digits, got '%s'\n",
                             init == nullptr ? "" : init);
                return 2;
            }
        } else if (const char *jobs = optionValue(arg, "--jobs", 'j', i, argc, argv, matched);
                   matched) {
            if (jobs == nullptr || !parseJobs(jobs, options.plan.threads)) {
                std::fprintf(stderr, "sealsum: --jobs needs a number from 1 to %u, got '%s'\n",
                             maxJobs, jobs == nullptr ? "" : jobs);
                return 2;
            }
        } else {
            std::fprintf(stderr, "sealsum: unknown option '%s' (try --help)\n", arg);
            return 2;
        }
    }
    if (files.empty()) {
        files.emplace_back("-");
    }

    const bool allOk = options.check ? checkLists(files, options) : sumFiles(files, options);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "sealsum: cannot write the results\n");
        return 1;
    }
    return allOk ? 0 : 1;
}
