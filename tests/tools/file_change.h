// The changes the tests make to a file while sealsum reads it: shrinking,
// growing or rewriting it by one word or one page.
#ifndef TESTS_TOOLS_FILE_CHANGE_H
#define TESTS_TOOLS_FILE_CHANGE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_tools {

inline const std::vector<std::string> &fileChanges() {
    static const std::vector<std::string> names = {"shrink-word", "shrink-page",  "grow-word",
                                                   "grow-page",   "rewrite-word", "rewrite-page"};
    return names;
}

// Sets a file's modification time an hour back, so that any later write
// gives it a new one even where the clock behind file times is coarse.
inline bool ageFile(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    times[1].tv_sec -= 3600;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Makes one of fileChanges() to the file at path; false if it cannot.
inline bool changeFile(const std::string &path, const std::string &change) {
    const std::size_t dash = change.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    const std::string how = change.substr(0, dash);
    const std::string by = change.substr(dash + 1);
    const auto amount = by == "word" ? off_t{4} : static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool done = fstat(fd, &status) == 0;
    if (done && how == "shrink") {
        done = ftruncate(fd, status.st_size - amount) == 0;
    } else if (done && how == "grow") {
        const std::vector<char> bytes(static_cast<std::size_t>(amount), '\x5A');
        done = pwrite(fd, bytes.data(), bytes.size(), status.st_size) == amount;
    } else if (done && how == "rewrite") {
        // The first bytes, inverted: a piece that has been read already.
        std::vector<char> bytes(static_cast<std::size_t>(amount));
        done = pread(fd, bytes.data(), bytes.size(), 0) == amount;
        for (char &b : bytes) {
            b = static_cast<char>(~b);
        }
        done = done && pwrite(fd, bytes.data(), bytes.size(), 0) == amount;
    } else {
        done = false;
    }
    return close(fd) == 0 && done;
}

} // namespace test_tools

#endif
