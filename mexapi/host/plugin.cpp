#include "host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

bool loadPlugin(const std::string &path, Plugin &plugin, std::string &error) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // GetProcAddress hands back a generic function pointer; the export's
    // real type is the gateway's.
    FARPROC gateway = GetProcAddress(module, "_mexFunction");
    plugin.handle = reinterpret_cast<void *>(module);
    plugin.gateway = reinterpret_cast<mexGateway>(reinterpret_cast<void (*)()>(gateway));
    plugin.version = nullptr;
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = std::string("cannot load ") + dlerror();
        return false;
    }
    plugin.handle = handle;
    plugin.gateway = reinterpret_cast<mexGateway>(dlsym(handle, "mexFunction"));
    plugin.version = reinterpret_cast<const char *(*)()>(dlsym(handle, "mexVersion"));
#endif
    if (plugin.gateway == nullptr) {
        error = path + " has no gateway export";
        unloadPlugin(plugin);
        return false;
    }
    return true;
}

void unloadPlugin(Plugin &plugin) {
    if (plugin.handle != nullptr) {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(plugin.handle));
#else
        dlclose(plugin.handle);
#endif
    }
    plugin = Plugin{};
}

} // namespace host
