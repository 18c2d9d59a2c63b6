#include "support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace icons_test {

AcStdString widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) throw std::runtime_error("cannot widen " + text);
    AcStdString wide(static_cast<std::size_t>(n), ACHAR{});
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempFile::TempFile(const std::vector<std::uint8_t>& content) {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("winres-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
             ".dll");
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path_.string());
}

TempFile::~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

Library::Library(const std::filesystem::path& path) {
    module_ = LoadLibraryExW(widen(path.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module_ == nullptr) error_ = GetLastError();
}

Library::~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
}

std::optional<std::vector<std::uint8_t>> Library::resource(LPCWSTR name, LPCWSTR type) const {
    SetLastError(ERROR_SUCCESS);
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) {
        lookupError_ = GetLastError();
        return std::nullopt;
    }
    lookupError_ = ERROR_SUCCESS;
    const DWORD size = SizeofResource(module_, found);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
    if (bytes == nullptr) {
        lookupError_ = GetLastError();
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::optional<std::vector<std::uint8_t>> Library::bitmap(const std::string& name) const {
    return resource(widen(name).c_str(), RT_BITMAP);
}

}  // namespace icons_test
