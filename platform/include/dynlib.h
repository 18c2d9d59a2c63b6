// Loading a module into the host process. The stand-in host and the tests
// load modules through this one interface on every platform.
#pragma once

#include <memory>
#include <string>

class DynamicLibrary {
public:
    // Loads the module at `path`, binding every function it imports at once,
    // so a module whose imports cannot be found does not load. Answers null
    // with the platform's reason in `error` when it cannot be loaded.
    static std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string& error);

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The address of the exported function `name`, or null.
    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;  // the platform's module handle; released in the destructor
};
