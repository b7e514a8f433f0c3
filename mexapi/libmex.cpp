// Stand-in libmex: the error call goes through libmx's trap; what a call
// prints is kept for the host to show or compare.
#include "mexhost.h"

#include <cstdarg>
#include <cstdio>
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
        printed.resize(start + static_cast<size_t>(length) + 1);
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

void mexhostClearOutput(void) { printed.clear(); }

} // extern "C"
