// Memory that faults at its edges, for tests of code that must not read
// past its buffer: one readable page between two inaccessible ones.
#ifndef TESTS_SUPPORT_GUARDED_PAGE_H
#define TESTS_SUPPORT_GUARDED_PAGE_H

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>

namespace test_support {

inline std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

class GuardedPage {
  public:
    GuardedPage() : size_(pageSize()) {
#if defined(_WIN32)
        void *mapping = VirtualAlloc(nullptr, 3 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old = 0;
        ok_ = mapping != nullptr && VirtualProtect(mapping, size_, PAGE_NOACCESS, &old) != 0 &&
              VirtualProtect(static_cast<std::uint8_t *>(mapping) + 2 * size_, size_, PAGE_NOACCESS,
                             &old) != 0;
#else
        void *mapping =
            mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            mapping = nullptr;
        }
        ok_ = mapping != nullptr && mprotect(mapping, size_, PROT_NONE) == 0 &&
              mprotect(static_cast<std::uint8_t *>(mapping) + 2 * size_, size_, PROT_NONE) == 0;
#endif
        mapping_ = mapping;
    }
    ~GuardedPage() {
        if (mapping_ != nullptr) {
#if defined(_WIN32)
            VirtualFree(mapping_, 0, MEM_RELEASE);
#else
            munmap(mapping_, 3 * size_);
#endif
        }
    }
    GuardedPage(const GuardedPage &) = delete;
    GuardedPage &operator=(const GuardedPage &) = delete;

    // Whether both guards are in place; a test that needs them asserts this.
    bool ok() const { return ok_; }
    std::size_t size() const { return size_; }
    // The readable page: the byte before it and the byte after it fault.
    std::uint8_t *inside() const { return static_cast<std::uint8_t *>(mapping_) + size_; }

  private:
    void *mapping_ = nullptr;
    std::size_t size_;
    bool ok_ = false;
};

} // namespace test_support

#endif
