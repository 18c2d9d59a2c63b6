/*
 * Loads a shared library at run time and finds its symbols by name, through the Win32 loader or
 * dlopen. A failed load answers null with the reason in the error string; otherwise the returned
 * object owns the handle and releases it when destroyed, so pointers got from symbol must not be
 * used after that.
 */
#include "dynlib.h"

#if defined(_WIN32)
#include <windows.h>

#include "hosttext.h"
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32)

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path, std::string& error) {
    const AcStdString wide = hosttext::fromUtf8(path);
    HMODULE module = LoadLibraryW(wide.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + ": system error " + std::to_string(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* DynamicLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& path, std::string& error) {
    // RTLD_NOW makes a missing function fail here, where a reason can be given, not at its first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

#endif
