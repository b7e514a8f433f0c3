#include "sealsum_cli.h"

#include "crc_engine.h"
#include "hex.h"
#include "progress.h"
#include "sealsum_core.h"
#include "sealsum_list.h"
#include "sealsum_message.h"
#include "sealsum_pool.h"
#include "sum_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sealsum {
namespace {

const char usage[] =
    "Usage: sealsum [OPTION]... [FILE]...\n"
    "  or:  sealsum --check [OPTION]... [LIST]...\n"
    "Print the word-order CRC-32 of each FILE as the MATLAB function\n"
    "sealfold(data, init) computes it, or with -a crc32 its standard CRC-32, or\n"
    "check the files named in each LIST.\n"
    "With no FILE or LIST, or when it is -, standard input is read.\n"
    "\n"
    "Options:\n"
    "  -a, --algorithm=ALG  word (the default): the word-order CRC-32 of sealfold;\n"
    "                         crc32: the standard CRC-32 of any file, as zlib.crc32,\n"
    "                         gzip and cksum -a crc32b compute it\n"
    "      --pad=BYTE       word order only: fold a file whose length is not a\n"
    "                         multiple of four as if padded with BYTE (two hex\n"
    "                         digits, e.g. ff as erased flash reads) to the next\n"
    "                         multiple; without it such a file has no sum\n"
    "  -c, --check          read sum lines from each LIST and check every file\n"
    "                         they name, with the --init, --raw and --pad given here\n"
    "  -j, --jobs=N         sum files on N threads, 1 to 1024 (default: the cores\n"
    "                         this process may use): several files at once, and a\n"
    "                         large one in pieces; the sum is the same for every N\n"
    "      --init=HEX       starting register, 1 to 8 hex digits (0x allowed), used\n"
    "                         as given, not inverted; default ffffffff\n"
    "      --raw            print the register before the final inversion, so that\n"
    "                         a long stream can be summed in parts: pass each\n"
    "                         part's value as --init of the next, and leave --raw\n"
    "                         off for the last part\n"
    "  -z, --zero           end each sum line with NUL instead of a line feed, and\n"
    "                         print names as they are, unescaped\n"
    "      --progress       show progress on standard error when it is a terminal\n"
    "                         (shown there anyway for inputs over 1 GiB)\n"
    "      --no-progress    never show progress\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the release number and licence and exit\n"
    "\n"
    "Options for --check only:\n"
    "      --ignore-missing  skip listed files that do not exist; fail when no\n"
    "                         file at all was checked\n"
    "      --quiet          print no line for a file that is OK\n"
    "      --status         print no verdicts and no warnings, only why a file\n"
    "                         cannot be opened or read; the exit status tells the\n"
    "                         result\n"
    "      --strict         fail on improperly formatted lines (always the case)\n"
    "  -w, --warn           report each improperly formatted line\n"
    "\n"
    "Output:\n"
    " Each sum line holds the checksum in hex, its four bytes and the name, as in\n"
    " \"b2ef92da  b2 ef 92 da  name\"; with -a crc32 it is tagged with the\n"
    " algorithm instead, as in \"CRC32 (name) = 3610a686\". Lines come in the\n"
    " order of the FILEs.\n"
    "\n"
    " The hex is the finished register. In MATLAB, with v = sealfold(data, init),\n"
    " it is what swapbytes(v) shows: sprintf('%08x', swapbytes(v)). The four bytes\n"
    " are v's bytes as they lie in memory, as typecast(v, 'uint8') lists them.\n"
    " The data is taken in groups of four bytes, last byte first, through the\n"
    " reflected CRC-32 (polynomial 0xEDB88320), and the register is inverted once\n"
    " at the end. So this is not the file's standard CRC-32 (gzip's, or that of\n"
    " cksum -a crc32b in coreutils 9.6 and later) unless the bytes of each of the\n"
    " file's words are reversed. With the default --init, this prints the same hex\n"
    " through Python's zlib.crc32 over the reversed words:\n"
    "\n"
    "  $ python3 -c 'import array, sys, zlib\n"
    "  > a = array.array(\"I\", sys.stdin.buffer.read()); a.byteswap()\n"
    "  > print(\"%08x\" % zlib.crc32(a))' <FILE\n"
    "\n"
    " Which to use: the word order to compare with sealfold in MATLAB, or with\n"
    " firmware tools that sum 32-bit words (with --pad for a length that is not a\n"
    " multiple of four); crc32 for any other file, to compare with zip, gzip,\n"
    " PNG, Python's zlib.crc32 or cksum -a crc32b. --init, --raw, --jobs and\n"
    " --check work alike for both.\n"
    "\n"
    " A name holding a backslash, a line feed or a carriage return is written on\n"
    " a line that starts with a backslash, with \\\\, \\n and \\r in the name.\n"
    "\n"
    "Checking:\n"
    " With --check, sealsum reads lines in either of its formats, escaped or\n"
    " not, and each is checked by its own algorithm; -a given as well must name\n"
    " the same, or the line fails. It also reads the two-column line\n"
    " \"b2ef92da  name\" (or \"b2ef92da *name\") that other tools print, which\n"
    " names no algorithm: that is the word order unless -a says crc32. Blank\n"
    " lines and lines starting with # are skipped. It prints NAME: OK,\n"
    " NAME: FAILED (the sum differs, or the file has none: the reason is on\n"
    " standard error) or NAME: FAILED open or read. A line that is in none of\n"
    " the formats, or whose name holds a NUL, is improperly formatted. A line\n"
    " too long for the memory available is reported with its number and\n"
    " skipped, and the check goes on.\n"
    "\n"
    "Changed files:\n"
    " In the word order without --pad, a file whose length is not a multiple of\n"
    " four has no checksum; with any algorithm, neither has a file that changed\n"
    " (in size, modification or change time) while it was read. A file that\n"
    " cannot be mapped into memory is read as a stream.\n"
    "\n"
    " Two changes leave those times as they were, and go unseen: a rewrite of the\n"
    " same size where file times are coarse (Linux before 6.13), within the clock\n"
    " tick of an earlier write; and a write through a shared writable memory\n"
    " mapping that another program made before, which sets neither time. Sum a\n"
    " file only once the programs that write to it, or map it for writing, have\n"
    " stopped.\n"
    "\n"
    "Exit status:\n"
    " 0  every FILE was summed; with --check, every listed file is OK and every\n"
    "    line is properly formatted\n"
    " 1  a FILE has no checksum, or the output cannot be written; with --check,\n"
    "    a file failed, a line is improperly formatted, cannot be held in memory\n"
    "    or is a sum of another algorithm than -a names, a LIST cannot be read or\n"
    "    no file was checked\n"
    " 2  a usage error\n";

const char licence[] = "Copyright (c) 2026, the rawbytes authors.\n"
                       "License BSD-3-Clause: <https://opensource.org/licenses/BSD-3-Clause>.\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr unsigned maxJobs = 1024;

// Files up to this size are read rather than mapped (FoldPlan::readUpTo).
constexpr std::uint64_t smallFileBytes = std::uint64_t{256} << 10;

struct Options {
    std::optional<Algorithm> algorithm; // as -a gave it
    std::optional<std::uint8_t> pad;    // --pad, for the word order
    std::uint32_t init = 0xFFFFFFFFU;
    bool raw = false;
    bool check = false;
    bool zero = false;
    bool ignoreMissing = false;
    bool quiet = false;  // no OK lines
    bool status = false; // nothing at all
    bool warn = false;   // each improperly formatted line
    ProgressMode progress = ProgressMode::automatic;
    FoldPlan plan;
    std::size_t listBufferLimit = 0; // see ToolSeams
};

// Takes decimal digits only, so a sign, a space or an empty text is refused. A text of zeros
// stores 0 in jobs before it returns false, so the caller must not go on with jobs after a
// refusal.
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
        // Tested after each digit, so value never exceeds 10249 and cannot overflow however long
        // the text is: 1025 is refused at its last digit, 99999 at its fourth.
        if (value > maxJobs) {
            return false;
        }
    }
    jobs = static_cast<unsigned>(value);
    return jobs != 0;
}

// The affinity mask comes first because a process may be confined to fewer cores than the machine
// has. The call can fail, for one where the kernel's mask is larger than cpu_set_t; the library's
// count then stands in, and as that may be 0 for unknown, the result is at least 1.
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

// The first error met writing standard output, or 0: stdio keeps only the
// fact of an error, and a text longer than its buffer fails before a flush.
int &firstWriteError() {
    static int first = 0;
    return first;
}

// Notes errno when a write to standard output has failed.
void noteWrite(bool written) {
    // The caller's write runs while the argument is evaluated, so errno is still that of the write
    // here. Nothing may be called between the two. Later errors are dropped, as they tend to be
    // consequences of the first.
    if (!written && firstWriteError() == 0) {
        firstWriteError() = errno;
    }
}

// A short count is a failure too: fwrite returns fewer bytes than asked only on an error.
void writeOut(const std::string &text) {
    noteWrite(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

// Flushes standard output; the first error met writing it, or 0.
int flushOutput() {
    noteWrite(std::fflush(stdout) == 0);
    return firstWriteError();
}

// The register of one input, or its fault and why it has none.
struct Outcome {
    std::optional<std::uint32_t> reg;
    Fault fault = Fault::read;
    bool missing = false;      // it does not exist
    std::string complaint;     // to be said about the input on standard error
    bool crc32Matches = false; // a two-column line's sum is the file's CRC-32
};

// The pool's share of the machine: one input at a time is folded on every
// thread, the others each on one.
struct Sharing {
    std::mutex splitFold;
};

// Threads share one table of descriptors, and each open and close takes
// its lock: on a tree of small files on 15 threads, close spent a fifth of
// the time waiting for it. A pool thread opens and closes only its own
// descriptors, so it takes a table of its own (a copy) once. Where the
// system refuses, the shared one serves as before.
void ownDescriptorTable() {
    thread_local const bool own = unshare(CLONE_FILES) == 0;
    static_cast<void>(own);
}

// Why an input could not be opened or read is said even under --status, as
// sha256sum does; why one that was read has no sum is a verdict's reason.
// With sharing (on a pool thread), an input folded in one piece stays on its
// thread and shows no progress, and one of several pieces waits for the
// threads.
Outcome sumInput(const std::string &name, const Options &options, FoldPlan plan, Sharing *sharing) {
    Outcome outcome;
    if (sharing != nullptr) {
        ownDescriptorTable();
    }
    const bool isStdin = name == "-";
    const int fd = isStdin ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        outcome.missing = error == ENOENT;
        if (!(outcome.missing && options.ignoreMissing)) {
            outcome.complaint = std::string("cannot open: ") + std::strerror(error);
        }
        return outcome;
    }
    try {
        const InputShape shape = inspectInput(fd);
        ProgressMode progress = options.progress;
        std::unique_lock<std::mutex> allThreads;
        if (sharing != nullptr) {
            if (foldSplits(shape, plan)) {
                allThreads = std::unique_lock<std::mutex>(sharing->splitFold);
            } else {
                plan.threads = 1;
                progress = ProgressMode::never;
            }
        }
        ProgressDisplay display(progress, name, shape.size);
        outcome.reg = foldInput(fd, shape, options.init, plan, display.counter());
    } catch (const InputError &error) {
        outcome.fault = error.fault();
        if (error.fault() == Fault::read || !options.status) {
            outcome.complaint = error.what();
        }
    } catch (const std::bad_alloc &) {
        outcome.complaint = std::strerror(ENOMEM);
    }
    if (!isStdin) {
        close(fd);
    }
    return outcome;
}

void sayComplaint(const std::string &name, const Outcome &outcome) {
    if (!outcome.complaint.empty()) {
        complainAbout(name, "%s", outcome.complaint.c_str());
    }
}

// Printing and checking both use this, so sums made with --raw match only when --raw is given to
// the check as well.
std::uint32_t shownValue(std::uint32_t reg, const Options &options) {
    return options.raw ? reg : checksum::crcFinish(reg);
}

// The plan for one input of the given algorithm.
FoldPlan planFor(const Options &options, Algorithm algorithm) {
    FoldPlan plan = options.plan;
    plan.algorithm = algorithm;
    plan.pad = algorithm == Algorithm::word ? options.pad : std::nullopt;
    return plan;
}

// Inputs summed at once, and the bytes of names they may hold between them,
// beyond the one being reported.
std::size_t poolWindow(const Options &options) { return 16 * std::size_t{options.plan.threads}; }
constexpr std::size_t poolNameBytes = std::size_t{64} << 20;

// Standard input is read where it stands in the order: two readers of it at
// once would each get a part.
void addInput(OrderedPool &pool, const std::string &name, const std::function<void()> &work,
              const std::function<void()> &report) {
    if (name == "-") {
        pool.addHere(work, report);
    } else {
        pool.add(work, report, name.size());
    }
}

bool sumFiles(const std::vector<std::string> &files, const Options &options) {
    const Algorithm algorithm = options.algorithm.value_or(Algorithm::word);
    const FoldPlan plan = planFor(options, algorithm);
    // One input has every thread to itself.
    const unsigned workers = files.size() > 1 ? options.plan.threads : 1;
    Sharing sharing;
    Sharing *const shared = workers > 1 ? &sharing : nullptr;
    bool allOk = true;
    OrderedPool pool(workers, poolWindow(options), poolNameBytes);
    for (const std::string &name : files) {
        auto outcome = std::make_shared<Outcome>();
        addInput(
            pool, name,
            [&, outcome, shared] {
                *outcome = sumInput(name, options, plan, name == "-" ? nullptr : shared);
            },
            [&, outcome] {
                sayComplaint(name, *outcome);
                if (outcome->reg) {
                    writeOut(formatSumLine(shownValue(*outcome->reg, options), name, algorithm,
                                           options.zero));
                } else {
                    allOk = false;
                }
            });
    }
    pool.finish();
    return allOk;
}

struct CheckCounts {
    unsigned long mismatched = 0;
    unsigned long unreadable = 0;
    unsigned long malformed = 0;
    unsigned long unheld = 0;         // lines too long for the memory available
    unsigned long otherAlgorithm = 0; // lines of an algorithm -a did not name
};

// What one list has held so far.
struct ListCounts {
    unsigned long wellFormed = 0;
    unsigned long verified = 0;
    unsigned long unheld = 0;
    unsigned long otherAlgorithm = 0;
};

const char *algorithmName(Algorithm algorithm) {
    return algorithm == Algorithm::crc32 ? "crc32" : "word";
}

// The verdict on one listed file, from its sum.
void reportCheck(const SumEntry &entry, const Outcome &outcome, const Options &options,
                 CheckCounts &counts, ListCounts &here) {
    sayComplaint(entry.name, outcome);
    if (!outcome.reg && outcome.missing && options.ignoreMissing) {
        return;
    }
    ++here.verified;
    Verdict verdict = Verdict::ok;
    if (!outcome.reg) {
        ++counts.unreadable;
        verdict = outcome.fault == Fault::read ? Verdict::failedOpenOrRead : Verdict::failed;
    } else if (shownValue(*outcome.reg, options) != entry.value) {
        ++counts.mismatched;
        verdict = Verdict::failed;
        if (outcome.crc32Matches && !options.status) {
            complainAbout(entry.name, "the listed sum is its CRC-32: check it with -a crc32");
        }
    }
    if (!options.status && !(verdict == Verdict::ok && options.quiet)) {
        noteWrite(writeVerdict(stdout, entry.name, verdict));
    }
}

// Checks the file that one line of a list names, on the pool.
void checkLine(std::string_view line, const std::string &list, unsigned long lineNumber,
               const Options &options, CheckCounts &counts, ListCounts &here, OrderedPool &pool,
               Sharing *sharing) {
    // A CRLF list; a name's own CR is escaped as \r.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Blank lines and comments, as sha256sum -c skips them.
    if (line.empty() || line[0] == '#') {
        return;
    }
    auto entry = std::make_shared<SumEntry>();
    if (!parseSumLine(line, *entry)) {
        if (options.warn) {
            pool.finish(); // the warnings in the order of the lines
            complainAbout(list, "line %lu: improperly formatted", lineNumber);
        }
        ++counts.malformed;
        return;
    }
    ++here.wellFormed;
    // A line that names its algorithm is checked by it and no other.
    if (entry->algorithm && options.algorithm && *entry->algorithm != *options.algorithm) {
        if (!options.status) {
            pool.finish();
            complainAbout(list, "line %lu: a sum of -a %s, not of -a %s as given", lineNumber,
                          algorithmName(*entry->algorithm), algorithmName(*options.algorithm));
        }
        ++counts.otherAlgorithm;
        ++here.otherAlgorithm;
        return;
    }
    const FoldPlan plan =
        planFor(options, entry->algorithm.value_or(options.algorithm.value_or(Algorithm::word)));
    auto outcome = std::make_shared<Outcome>();
    const std::string &name = entry->name;
    addInput(
        pool, name,
        [&options, entry, outcome, plan, sharing] {
            Sharing *const share = entry->name == "-" ? nullptr : sharing;
            *outcome = sumInput(entry->name, options, plan, share);
            // A two-column line taken for the word order by default is never
            // failed in silence when it was the other algorithm's.
            if (!entry->algorithm && !options.algorithm && outcome->reg &&
                shownValue(*outcome->reg, options) != entry->value && entry->name != "-") {
                const Outcome other =
                    sumInput(entry->name, options, planFor(options, Algorithm::crc32), share);
                outcome->crc32Matches =
                    other.reg && shownValue(*other.reg, options) == entry->value;
            }
        },
        [&options, &counts, &here, entry, outcome] {
            reportCheck(*entry, *outcome, options, counts, here);
        });
}

// Checks every line of one list; false if the list itself cannot be read,
// holds no sum line, or (with --ignore-missing) names no file that exists.
bool checkList(const std::string &list, const Options &options, CheckCounts &counts) {
    const bool isStdin = list == "-";
    const int fd = isStdin ? STDIN_FILENO : open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        complainAbout(list, "cannot open: %s", std::strerror(errno));
        return false;
    }
    ListCounts here;
    unsigned long lineNumber = 0;
    bool readOk = true;
    {
        Sharing sharing;
        Sharing *const shared = options.plan.threads > 1 ? &sharing : nullptr;
        OrderedPool pool(options.plan.threads, poolWindow(options), poolNameBytes);
        ListReader reader(fd, options.listBufferLimit);
        for (;;) {
            const ListReader::Result result = reader.next();
            if (result == ListReader::Result::end) {
                break;
            }
            if (result == ListReader::Result::error) {
                pool.finish();
                complainAbout(list, "read error: %s", std::strerror(reader.error()));
                readOk = false;
                break;
            }
            ++lineNumber;
            bool held = result == ListReader::Result::line;
            if (held) {
                try {
                    checkLine(reader.line(), list, lineNumber, options, counts, here, pool, shared);
                } catch (const std::bad_alloc &) {
                    held = false;
                }
            }
            if (!held) {
                pool.finish();
                // Like a read error of the list, said even under --status.
                complainAbout(list, "line %lu: cannot be held in memory", lineNumber);
                ++counts.unheld;
                ++here.unheld;
            }
        }
        pool.finish();
    }
    if (!isStdin) {
        close(fd);
    }
    if (!readOk) {
        return false;
    }
    if (here.wellFormed == 0) {
        if (here.unheld == 0) {
            complainAbout(list, "no properly formatted lines found");
        }
        return false;
    }
    if (here.verified == 0 && here.otherAlgorithm == 0) {
        if (!options.status) {
            complainAbout(list, "no file was verified");
        }
        return false;
    }
    return true;
}

void warn(unsigned long count, const char *one, const char *many) {
    if (count != 0) {
        complain("WARNING: %lu %s", count, count == 1 ? one : many);
    }
}

bool checkLists(const std::vector<std::string> &lists, const Options &options) {
    CheckCounts counts;
    bool listsOk = true;
    for (const std::string &list : lists) {
        listsOk = checkList(list, options, counts) && listsOk;
    }
    // The verdicts before the warnings, where both go to one terminal.
    flushOutput();
    if (!options.status) {
        warn(counts.malformed, "line is improperly formatted", "lines are improperly formatted");
        warn(counts.unheld, "line could not be held in memory",
             "lines could not be held in memory");
        warn(counts.otherAlgorithm, "line is a sum of another algorithm than -a gave",
             "lines are sums of another algorithm than -a gave");
        warn(counts.unreadable, "listed file could not be read", "listed files could not be read");
        warn(counts.mismatched, "computed checksum did NOT match",
             "computed checksums did NOT match");
    }
    return listsOk && counts.malformed == 0 && counts.unheld == 0 && counts.otherAlgorithm == 0 &&
           counts.unreadable == 0 && counts.mismatched == 0;
}

int usageError() {
    std::fputs("Try 'sealsum --help' for more information.\n", stderr);
    return 2;
}

// Standard output flushed and free of errors, or a message and false.
bool outputWritten() {
    // The flush comes first, since an error such as a full disk may show only when the buffer is
    // written. ferror() then catches a failure for which no errno was noted.
    const int error = flushOutput();
    if (error == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    if (error == 0) {
        complain("write error");
    } else {
        complain("write error: %s", std::strerror(error));
    }
    return false;
}

// Every path that ends without a usage error passes through here, help and version included. Lost
// output gives 1 even when all the sums were good.
int finish(bool ok) { return outputWritten() ? (ok ? 0 : 1) : 1; }

enum LongOnly {
    padOption = 256,
    initOption,
    rawOption,
    progressOption,
    noProgressOption,
    ignoreMissingOption,
    quietOption,
    statusOption,
    strictOption,
    helpOption,
    versionOption,
};

const struct option longOptions[] = {
    {"algorithm", required_argument, nullptr, 'a'},
    {"pad", required_argument, nullptr, padOption},
    {"check", no_argument, nullptr, 'c'},
    {"jobs", required_argument, nullptr, 'j'},
    {"init", required_argument, nullptr, initOption},
    {"raw", no_argument, nullptr, rawOption},
    {"zero", no_argument, nullptr, 'z'},
    {"progress", no_argument, nullptr, progressOption},
    {"no-progress", no_argument, nullptr, noProgressOption},
    {"ignore-missing", no_argument, nullptr, ignoreMissingOption},
    {"quiet", no_argument, nullptr, quietOption},
    {"status", no_argument, nullptr, statusOption},
    {"strict", no_argument, nullptr, strictOption},
    {"warn", no_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

} // namespace

int runSealsum(int argc, char **argv, const ToolSeams &seams) {
    Options options;
    options.plan.threads = availableCores();
    options.plan.pieceSize = seams.pieceSize;
    options.plan.afterPiece = seams.afterPiece;
    // Pieces set by a test are mapped, however small the file.
    options.plan.readUpTo = seams.pieceSize != 0 ? 0 : smallFileBytes;
    options.listBufferLimit = seams.listBufferLimit;
    // The options that only --check reads, for the message when it is absent.
    const char *checkOnly = nullptr;
    // getopt names the program after the first argument in its messages, and
    // reorders the arguments: it gets a copy, so that the caller's stay as
    // they were.
    char programName[] = "sealsum";
    std::vector<char *> arguments(argv, argv + argc);
    if (arguments.empty()) {
        arguments.push_back(nullptr); // run with no arguments at all, not even a name
    }
    arguments[0] = programName;
    const int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    optind = 0; // a fresh scan, even if getopt ran before in this process
    for (;;) {
        const int option =
            getopt_long(argumentCount, arguments.data(), "a:cj:wzh", longOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case 'a':
            if (std::strcmp(optarg, "word") == 0) {
                options.algorithm = Algorithm::word;
            } else if (std::strcmp(optarg, "crc32") == 0) {
                options.algorithm = Algorithm::crc32;
            } else {
                complain("invalid --algorithm value '%s': needs word or crc32", optarg);
                return usageError();
            }
            break;
        case padOption: {
            const int high = hexDigit(optarg[0]);
            const int low = high < 0 ? -1 : hexDigit(optarg[1]);
            if (low < 0 || optarg[2] != '\0') {
                complain("invalid --pad value '%s': needs two hex digits", optarg);
                return usageError();
            }
            options.pad = static_cast<std::uint8_t>(high * 16 + low);
            break;
        }
        case 'c':
            options.check = true;
            break;
        case 'j':
            if (!parseJobs(optarg, options.plan.threads)) {
                complain("invalid --jobs value '%s': needs 1 to %u", optarg, maxJobs);
                return usageError();
            }
            break;
        case initOption:
            if (!parseHex32(optarg, options.init)) {
                complain("invalid --init value '%s': needs 1 to 8 hex digits", optarg);
                return usageError();
            }
            break;
        case rawOption:
            options.raw = true;
            break;
        case 'z':
            options.zero = true;
            break;
        case progressOption:
            options.progress = ProgressMode::always;
            break;
        case noProgressOption:
            options.progress = ProgressMode::never;
            break;
        // --quiet, --status and --warn each replace the others, as in the
        // coreutils checksum tools.
        case quietOption:
            options.quiet = true;
            options.status = options.warn = false;
            checkOnly = "--quiet";
            break;
        case statusOption:
            options.status = true;
            options.quiet = options.warn = false;
            checkOnly = "--status";
            break;
        case 'w':
            options.warn = true;
            options.quiet = options.status = false;
            checkOnly = "--warn";
            break;
        case ignoreMissingOption:
            options.ignoreMissing = true;
            checkOnly = "--ignore-missing";
            break;
        case strictOption:
            // Improperly formatted lines always fail the check.
            checkOnly = "--strict";
            break;
        case 'h':
        case helpOption:
            noteWrite(std::fputs(usage, stdout) != EOF);
            return finish(true);
        case versionOption:
            noteWrite(std::printf("sealsum %s\n%s", RELEASE_VERSION, licence) >= 0);
            return finish(true);
        default:
            // getopt has said what is wrong.
            return usageError();
        }
    }
    if (!options.check && checkOnly != nullptr) {
        complain("%s applies only to --check", checkOnly);
        return usageError();
    }
    if (options.pad && options.algorithm == Algorithm::crc32) {
        complain("--pad applies only to the word order, not to -a crc32");
        return usageError();
    }
    if (options.check && options.zero) {
        complain("--zero applies only to the sums, not to --check");
        return usageError();
    }
    std::vector<std::string> files(arguments.begin() + optind, arguments.begin() + argumentCount);
    if (files.empty()) {
        files.emplace_back("-");
    }
    const bool allOk = options.check ? checkLists(files, options) : sumFiles(files, options);
    return finish(allOk);
}

} // namespace sealsum
