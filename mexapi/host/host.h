// The host library (mexapi_host, namespace host), shared by mexrun and the
// end-to-end tests: argument literals, plug-in loading, one guarded gateway
// call, and printing.
#ifndef MEXAPI_HOST_H
#define MEXAPI_HOST_H

#include "host_extensions.h"

#include <string>
#include <vector>

namespace host {

// Reads a MATLAB-like literal such as uint8([97 98 99 100]) as MATLAB would
// (literal.h) and creates the array; when it does not parse, or the array is
// more than the host can address or get, returns nullptr, says why in error
// and leaves no array.
mxArray *createFromLiteral(const std::string &text, std::string &error);

struct Plugin {
    void *handle = nullptr;
    mexGateway gateway = nullptr;
    const char *(*version)() = nullptr; // the Linux version export, if any
};

// Loads the plug-in file, whose path is UTF-8, and finds its gateway:
// _mexFunction on Windows, mexFunction elsewhere.
bool loadPlugin(const std::string &path, Plugin &plugin, std::string &error);
void unloadPlugin(Plugin &plugin);

struct CallResult {
    bool failed = false;
    std::string error;
    std::string printed;
    std::vector<mxArray *> outputs; // the output slots as the call left them
    size_t created = 0;             // arrays the call created that were still alive at its end
};

// One call as a MATLAB host makes it: the arguments read-only, the argument
// and output slot lists behind guard pages, and on an error everything the
// call created discarded. nlhs below 1 still gets one output slot. Throws
// std::bad_alloc when the slot lists cannot be had (before the call), or the
// text the call printed cannot be kept (after it, having discarded what the
// call created).
CallResult callGateway(mexGateway gateway, int nlhs, const std::vector<mxArray *> &args);

// Frees a call's outputs.
void releaseOutputs(CallResult &result);

// "uint32 1x1" and so on.
std::string describeShape(const mxArray *array);
// The class and size, the elements (real, then imaginary) and the bytes of
// the real data in memory order, in lower-case hexadecimal.
std::string render(const mxArray *array);

} // namespace host

#endif
