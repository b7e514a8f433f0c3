// The version export a Linux MATLAB host reads when it loads a plug-in.
extern "C" const char *mexVersion();

namespace {
const char versionText[] = "MATLAB R14 native";
}

extern "C" const char *mexVersion() { return versionText; }
