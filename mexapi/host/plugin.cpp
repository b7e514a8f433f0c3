#include "host.h"

#ifdef _WIN32
#include <string>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

bool loadPlugin(const std::string &path, Plugin &plugin, std::string &error) {
#ifdef _WIN32
    // The path is UTF-8; the ANSI LoadLibraryA would read it in the code page
    // and miss every file whose path holds a character outside ASCII.
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        error = "cannot load " + path + " (the path is not valid UTF-8)";
        return false;
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], size);
    HMODULE module = LoadLibraryW(wide.c_str());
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
