// sealsum on a page-cached file beside what a user would reach for instead:
// Python's zlib.crc32 over 1 MiB blocks and one thread of ISA-L over the file
// mapped, plain and populated up front (MAP_POPULATE, the fastest way one
// thread reads a cached file); and the memory itself, read on one core and on
// all of them, as the ceiling. Then a tree of small files (4 B to 64 KiB, as
// a package's documentation folder holds), summed by sealsum on every core
// and on two, by cksum and by xxhsum -H1. Run through sealsum_ratios.py for
// the ratios (make bench does).
//
//   sealsum_bench [--file PATH] [--size MIB] [--tree-files N] [benchmark flags]
//
// Without --file, a file of random bytes (1 GiB unless --size says otherwise)
// is made in $TMPDIR and removed at the end; the tree (20,000 files unless
// --tree-files says otherwise, 0 for none) is made there too.
#include "sealsum_core.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    std::string path;
    std::uint64_t size = 0;
    bool made = false;
    unsigned cores = 1;
    std::string tree;               // the tree's folder, when there is one
    std::vector<std::string> files; // its files, relative to it
    std::uint64_t treeBytes = 0;
};

Setup setup;

unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                       : std::thread::hardware_concurrency();
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void makeFile(const std::string &path, std::uint64_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    std::vector<std::uint64_t> block((1U << 20) / 8);
    std::mt19937_64 rng(1);
    for (std::uint64_t done = 0; done < size; done += 1U << 20) {
        for (auto &word : block) {
            word = rng();
        }
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(1U << 20, size - done));
        if (std::fwrite(block.data(), 1, count, file) != count) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    std::fclose(file);
}

// Reads the file once so that every figure is for a page-cached file.
void warmFile(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1U << 20);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
}

// Runs a program with its standard output in the pipe's write end (or
// /dev/null), in the folder given or this one, and returns its exit status.
int runProgram(const std::vector<std::string> &arguments, int outputFd,
               const std::string &folder = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char *> argv;
    for (const auto &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void countBytes(benchmark::State &state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(setup.size));
}

// The whole tool as a user runs it, process start included.
void sealsumProcess(benchmark::State &state) {
    const std::string jobs = std::to_string(state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        if (runProgram({SEALSUM_PATH, "-j", jobs, setup.path}, -1) != 0) {
            state.SkipWithError("sealsum failed");
            return;
        }
        state.SetIterationTime(seconds(start));
    }
    countBytes(state);
}

// The same fold without the process around it.
void sealsumInProcess(benchmark::State &state) {
    sealsum::FoldPlan plan;
    plan.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        const int fd = open(setup.path.c_str(), O_RDONLY);
        const sealsum::InputShape shape = sealsum::inspectInput(fd);
        benchmark::DoNotOptimize(sealsum::foldInput(fd, shape, 0xFFFFFFFFU, plan, nullptr));
        close(fd);
        state.SetIterationTime(seconds(start));
    }
    countBytes(state);
}

// Opens and maps the file, hands its bytes to use and unmaps it, timing it
// all: opening and mapping are part of what each mapped fold pays. False when
// the file cannot be mapped.
template <typename Use> bool timeMapped(benchmark::State &state, int advice, Use use) {
    const auto start = Clock::now();
    const int fd = open(setup.path.c_str(), O_RDONLY);
    void *map = mmap(nullptr, setup.size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        state.SkipWithError("cannot map the file");
        return false;
    }
    madvise(map, setup.size, advice);
    use(static_cast<const std::uint8_t *>(map));
    munmap(map, setup.size);
    close(fd);
    state.SetIterationTime(seconds(start));
    return true;
}

// What a short program that maps the file with MAP_POPULATE and runs ISA-L
// over it takes, opening and mapping included.
void isalPopulated(benchmark::State &state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const int fd = open(setup.path.c_str(), O_RDONLY);
        void *map = mmap(nullptr, setup.size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (map == MAP_FAILED) {
            state.SkipWithError("cannot map the file");
            return;
        }
        benchmark::DoNotOptimize(
            crc32_gzip_refl(0, static_cast<const std::uint8_t *>(map), setup.size));
        munmap(map, setup.size);
        close(fd);
        state.SetIterationTime(seconds(start));
    }
    countBytes(state);
}

void isalMapped(benchmark::State &state) {
    for (auto _ : state) {
        const bool mapped = timeMapped(state, MADV_SEQUENTIAL, [](const std::uint8_t *data) {
            benchmark::DoNotOptimize(crc32_gzip_refl(0, data, setup.size));
        });
        if (!mapped) {
            return;
        }
    }
    countBytes(state);
}

// Python times itself, so its start-up is not counted against it.
const char pythonScript[] = R"(
import sys, time, zlib
start = time.perf_counter()
crc = 0
with open(sys.argv[1], 'rb') as f:
    for block in iter(lambda: f.read(1 << 20), b''):
        crc = zlib.crc32(block, crc)
print(time.perf_counter() - start)
)";

void pythonZlib(benchmark::State &state) {
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const int status = runProgram({"python3", "-c", pythonScript, setup.path}, ends[1]);
        close(ends[1]);
        char text[64] = {};
        const ssize_t got = read(ends[0], text, sizeof text - 1);
        close(ends[0]);
        if (status != 0 || got <= 0) {
            state.SkipWithError("python3 failed");
            return;
        }
        state.SetIterationTime(std::strtod(text, nullptr));
    }
    countBytes(state);
}

// Touches every byte once, four 64-bit words at a time, on N threads.
std::uint64_t readAll(const std::uint8_t *data, std::uint64_t size, unsigned threads) {
    std::vector<std::uint64_t> sums(threads);
    const std::uint64_t share = (size / threads + 4095) & ~std::uint64_t{4095};
    auto work = [&](unsigned t) {
        const std::uint64_t from = std::min<std::uint64_t>(size, t * share);
        const std::uint64_t to = std::min<std::uint64_t>(size, from + share);
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        for (std::uint64_t i = from; i + 32 <= to; i += 32) {
            std::uint64_t w[4];
            std::memcpy(w, data + i, sizeof w);
            a ^= w[0];
            b ^= w[1];
            c ^= w[2];
            d ^= w[3];
        }
        sums[t] = a ^ b ^ c ^ d;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    work(0);
    for (auto &thread : pool) {
        thread.join();
    }
    std::uint64_t sum = 0;
    for (const auto s : sums) {
        sum ^= s;
    }
    return sum;
}

// The file mapped and read: the page-cache ceiling for any mapped fold.
void memoryMapped(benchmark::State &state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const bool mapped = timeMapped(state, MADV_NORMAL, [threads](const std::uint8_t *data) {
            benchmark::DoNotOptimize(readAll(data, setup.size, threads));
        });
        if (!mapped) {
            return;
        }
    }
    countBytes(state);
}

// A buffer already in place: what the memory delivers with no page to map.
void memoryResident(benchmark::State &state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(setup.size), 1);
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(readAll(buffer.data(), setup.size, threads));
        state.SetIterationTime(seconds(start));
    }
    countBytes(state);
}

// A tree of small files in 50 folders, of random lengths from 4 B to 64 KiB,
// read once into the page cache.
void makeTree(const std::string &folder, unsigned count) {
    if (mkdir(folder.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot create " + folder);
    }
    std::mt19937_64 rng(2);
    std::vector<std::uint8_t> bytes(64U << 10);
    for (auto &byte : bytes) {
        byte = static_cast<std::uint8_t>(rng());
    }
    for (unsigned i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02u", i % 50);
        const std::string sub = folder + "/" + name;
        if (i < 50) {
            mkdir(sub.c_str(), 0700);
        }
        std::snprintf(name + 3, sizeof name - 3, "/f%05u", i);
        const std::size_t length = 4 + static_cast<std::size_t>(rng() % ((64U << 10) - 3));
        std::FILE *file = std::fopen((folder + "/" + name).c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, length, file) != length) {
            throw std::runtime_error("cannot write in " + folder);
        }
        std::fclose(file);
        setup.files.emplace_back(name);
        setup.treeBytes += length;
    }
    for (const std::string &name : setup.files) {
        warmFile(folder + "/" + name);
    }
}

void removeTree() {
    if (!setup.tree.empty()) {
        runProgram({"rm", "-rf", setup.tree}, -1);
    }
}

// One program over every file of the tree, as a user runs it.
void treeProgram(benchmark::State &state, const std::vector<std::string> &command) {
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), setup.files.begin(), setup.files.end());
    for (auto _ : state) {
        const auto start = Clock::now();
        if (runProgram(arguments, -1, setup.tree) != 0) {
            state.SkipWithError((command[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(seconds(start));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(setup.treeBytes));
}

void addAll() {
    const auto cores = static_cast<std::int64_t>(setup.cores);
    auto common = [](benchmark::internal::Benchmark *b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
        b->ComputeStatistics("min", [](const std::vector<double> &v) {
            return *std::min_element(v.begin(), v.end());
        });
        b->ReportAggregatesOnly(true);
    };
    common(benchmark::RegisterBenchmark("python_zlib", pythonZlib));
    common(benchmark::RegisterBenchmark("isal_mapped", isalMapped));
    common(benchmark::RegisterBenchmark("isal_populated", isalPopulated));
    for (const std::int64_t jobs : {std::int64_t{1}, cores}) {
        common(benchmark::RegisterBenchmark("sealsum", sealsumProcess)->Arg(jobs)->ArgName("jobs"));
    }
    for (const std::int64_t jobs : {std::int64_t{1}, cores}) {
        common(benchmark::RegisterBenchmark("sealsum_in_process", sealsumInProcess)
                   ->Arg(jobs)
                   ->ArgName("jobs"));
    }
    for (const std::int64_t threads : {std::int64_t{1}, cores}) {
        common(benchmark::RegisterBenchmark("memory_mapped", memoryMapped)
                   ->Arg(threads)
                   ->ArgName("threads"));
        common(benchmark::RegisterBenchmark("memory_resident", memoryResident)
                   ->Arg(threads)
                   ->ArgName("threads"));
    }
    if (setup.files.empty()) {
        return;
    }
    // The word order padded, so that every file of the tree has a sum.
    const std::string all = std::to_string(cores);
    common(benchmark::RegisterBenchmark(("tree_sealsum/jobs:" + all).c_str(),
                                        [all](benchmark::State &s) {
                                            treeProgram(s, {SEALSUM_PATH, "--pad=00", "-j", all});
                                        }));
    common(benchmark::RegisterBenchmark("tree_sealsum/cpus:0,1", [](benchmark::State &s) {
        treeProgram(s, {"taskset", "-c", "0,1", SEALSUM_PATH, "--pad=00"});
    }));
    common(benchmark::RegisterBenchmark("tree_sealsum/jobs:1", [](benchmark::State &s) {
        treeProgram(s, {SEALSUM_PATH, "--pad=00", "-j", "1"});
    }));
    common(benchmark::RegisterBenchmark("tree_cksum",
                                        [](benchmark::State &s) { treeProgram(s, {"cksum"}); }));
    common(benchmark::RegisterBenchmark("tree_xxhsum", [](benchmark::State &s) {
        treeProgram(s, {"xxhsum", "-H1"});
    }));
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::uint64_t mib = 1024;
    unsigned treeFiles = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--file" && i + 1 < argc) {
            setup.path = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            mib = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--tree-files" && i + 1 < argc) {
            treeFiles = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: sealsum_bench [--file PATH] [--size MIB] [--tree-files N] "
                                 "[benchmark flags]\n");
            return 2;
        }
    }
    setup.cores = std::max(availableCores(), 1U);
    if (setup.path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        setup.path = std::string(tmp != nullptr ? tmp : "/tmp") + "/sealsum_bench." +
                     std::to_string(getpid());
        setup.made = true;
        makeFile(setup.path, mib << 20);
    }
    struct stat status {};
    if (stat(setup.path.c_str(), &status) != 0 || status.st_size <= 0 || status.st_size % 4 != 0) {
        std::fprintf(stderr, "sealsum_bench: %s: need a file whose length is a multiple of four\n",
                     setup.path.c_str());
        return 2;
    }
    setup.size = static_cast<std::uint64_t>(status.st_size);
    warmFile(setup.path);
    if (treeFiles != 0) {
        const char *tmp = std::getenv("TMPDIR");
        setup.tree = std::string(tmp != nullptr ? tmp : "/tmp") + "/sealsum_bench_tree." +
                     std::to_string(getpid());
        try {
            makeTree(setup.tree, treeFiles);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "sealsum_bench: %s\n", error.what());
            removeTree();
            return 2;
        }
        benchmark::AddCustomContext("tree_files", std::to_string(setup.files.size()));
        benchmark::AddCustomContext("tree_bytes", std::to_string(setup.treeBytes));
    }
    benchmark::AddCustomContext("file_bytes", std::to_string(setup.size));
    benchmark::AddCustomContext("cores", std::to_string(setup.cores));
    addAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (setup.made) {
        unlink(setup.path.c_str());
    }
    removeTree();
    return 0;
}
