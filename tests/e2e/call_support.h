// Loads the plug-in under test once and makes calls from argument literals.
#ifndef TESTS_E2E_CALL_SUPPORT_H
#define TESTS_E2E_CALL_SUPPORT_H

#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

inline host::Plugin &plugin() {
    static host::Plugin loaded = [] {
        host::Plugin p;
        std::string error;
        if (!host::loadPlugin(PLUGIN_FILE, p, error)) {
            ADD_FAILURE() << error;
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
