// Shared by the tests: paths as host strings, temporary files, and a
// library mapped through the host stand-in's reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "winres.h"

namespace icons_test {

// A UTF-8 string as the host's wide string.
AcStdString widen(const std::string& text);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// A file in the temporary directory, removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& content);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A library mapped as a data file for the lifetime of the object.
class Library {
public:
    // Loads `path`; valid() tells whether that worked, error() why not.
    explicit Library(const std::filesystem::path& path);
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    bool valid() const { return module_ != nullptr; }
    DWORD error() const { return error_; }
    HMODULE get() const { return module_; }

    // The bytes of resource `name` of `type`, or nothing, with the lookup's
    // error in lastError().
    std::optional<std::vector<std::uint8_t>> resource(LPCWSTR name, LPCWSTR type) const;
    std::optional<std::vector<std::uint8_t>> bitmap(const std::string& name) const;
    DWORD lastError() const { return lookupError_; }

private:
    HMODULE module_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
    mutable DWORD lookupError_ = ERROR_SUCCESS;
};

}  // namespace icons_test
