// Stand-in libmex: the error call goes through libmx's trap; what a call
// prints is kept for the host to show or compare. Nothing here lets a C++
// exception reach a gateway.
#include "host_extensions.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>

namespace {
std::string printed;
}

extern "C" {

void mexErrMsgTxt(const char *message) { mxhostRaise(message); }

int mexPrintf(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const size_t start = printed.size();
        // No exception may cross the gateway: when the kept text cannot grow,
        // the call fails as any host call that runs out of memory does.
        bool grown = true;
        try {
            printed.resize(start + static_cast<size_t>(length) + 1);
        } catch (const std::exception &) {
            grown = false;
        }
        if (!grown) {
            va_end(again);
            mxhostRaise("Out of memory.");
        }
        std::vsnprintf(&printed[start], static_cast<size_t>(length) + 1, format, again);
        printed.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
    return length;
}

const char *mexhostOutput(size_t *length) {
    if (length != nullptr) {
        *length = printed.size();
    }
    return printed.c_str();
}

void mexhostClearOutput(void) { std::string().swap(printed); }

} // extern "C"
