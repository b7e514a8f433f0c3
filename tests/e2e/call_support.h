// Loads the plug-in under test once and makes calls from argument literals.
#ifndef TESTS_E2E_CALL_SUPPORT_H
#define TESTS_E2E_CALL_SUPPORT_H

#include "host.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

// The plug-in file: the build's, or the one E2E_PLUGIN_FILE names (the
// regression runs give a file that cannot load), as UTF-8.
inline std::string pluginFile() {
#ifdef _WIN32
    const wchar_t *named = _wgetenv(L"E2E_PLUGIN_FILE");
    if (named != nullptr && *named != L'\0') {
        const int size = WideCharToMultiByte(CP_UTF8, 0, named, -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, named, -1, &text[0], size, nullptr, nullptr);
        text.resize(text.size() - 1);
        return text;
    }
#else
    const char *named = std::getenv("E2E_PLUGIN_FILE");
    if (named != nullptr && *named != '\0') {
        return named;
    }
#endif
    return PLUGIN_FILE;
}

// A plug-in that does not load fails every test that uses it, by an
// exception, before any call can reach a missing gateway. The next test
// tries the load again.
inline host::Plugin &plugin() {
    static host::Plugin loaded = [] {
        host::Plugin p;
        std::string error;
        if (!host::loadPlugin(pluginFile(), p, error)) {
            throw std::runtime_error(error);
        }
        return p;
    }();
    return loaded;
}

// A finished call: its outcome, and the arguments, still alive for checks.
// A literal that does not parse throws, which fails the test that wrote it
// (GoogleTest reports the exception) before any gateway sees a null argument.
struct Call {
    host::CallResult result;
    std::vector<mxArray *> args;

    Call(int nlhs, const std::vector<std::string> &literals) {
        for (const std::string &text : literals) {
            std::string error;
            mxArray *arg = host::createFromLiteral(text, error);
            if (arg == nullptr) {
                destroyArgs();
                throw std::invalid_argument("argument literal " + text + ": " + error);
            }
            args.push_back(arg);
        }
        result = host::callGateway(plugin().gateway, nlhs, args);
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    ~Call() {
        host::releaseOutputs(result);
        destroyArgs();
    }

    const mxArray *out() const { return result.outputs.at(0); }

    std::vector<std::uint8_t> outBytes() const {
        const auto *data = reinterpret_cast<const std::uint8_t *>(mxGetPr(out()));
        return {data, data + mxGetNumberOfElements(out()) * mxGetElementSize(out())};
    }

  private:
    void destroyArgs() {
        for (mxArray *arg : args) {
            mxDestroyArray(arg);
        }
        args.clear();
    }
};

// A refused call printed nothing, left no array and filled no slot.
inline void expectRefused(const Call &call, const std::string &message, const std::string &what) {
    EXPECT_TRUE(call.result.failed) << what;
    EXPECT_EQ(call.result.error, message) << what;
    EXPECT_EQ(call.result.printed, "") << what;
    EXPECT_EQ(call.result.created, 0U) << what;
    for (const mxArray *slot : call.result.outputs) {
        EXPECT_EQ(slot, nullptr) << what;
    }
}

} // namespace e2e

#endif
