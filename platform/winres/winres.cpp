// The host stand-in's reading of libraries as data files: the module handles,
// the lookup keys and the last-error codes around ResourceImage.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include <llvm/Support/MemoryBuffer.h>

#include "resource_image.h"
#include "winres.h"
#include "winres_internal.h"

namespace winres {
namespace {

// One library mapped as a data file.
struct Module {
    std::unique_ptr<ResourceImage> image;
    // The data entries FindResourceW has handed out, the only HRSRC values
    // that SizeofResource and LoadResource take.
    std::map<const void*, Resource> found;
};

// The process's mapped libraries, as the loader keeps them.
class Registry {
public:
    std::mutex mutex;
    std::map<const void*, std::unique_ptr<Module>> modules;

    Module* get(HMODULE handle) {
        const auto it = modules.find(handle);
        return it == modules.end() ? nullptr : it->second.get();
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

template <typename T>
T fail(DWORD code, T answer) {
    SetLastError(code);
    return answer;
}

HMODULE addModule(std::unique_ptr<llvm::MemoryBuffer> file) {
    DWORD error = ERROR_SUCCESS;
    auto image = ResourceImage::open(std::move(file), error);
    if (!image) return fail<HMODULE>(error, nullptr);
    auto module = std::make_unique<Module>();
    module->image = std::move(image);
    auto handle = reinterpret_cast<HMODULE>(module.get());
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.modules.emplace(handle, std::move(module));
    return handle;
}

DWORD errorOfFile(const std::error_code& code) {
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        return ERROR_MOD_NOT_FOUND;
    if (code == std::errc::permission_denied || code == std::errc::is_a_directory)
        return ERROR_ACCESS_DENIED;
    if (code == std::errc::not_enough_memory) return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_BAD_EXE_FORMAT;
}

// Turns a resource type or name argument into a lookup key, as Windows does:
// a number in the pointer, "#" and decimal digits, or a name compared in
// upper case. Answers false for a "#" form that is not a 16-bit number.
bool makeKey(LPCWSTR id, ResourceKey& key) {
    if (IS_INTRESOURCE(id)) {
        key.isNumber = true;
        key.number = static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(id));
        return true;
    }
    if (id[0] == u'#') {
        std::uint32_t value = 0;
        std::size_t i = 1;
        for (; id[i] != 0; ++i) {
            if (id[i] < u'0' || id[i] > u'9') return false;
            value = value * 10 + static_cast<std::uint32_t>(id[i] - u'0');
            if (value > 0xFFFF) return false;
        }
        if (i == 1) return false;
        key.isNumber = true;
        key.number = static_cast<std::uint16_t>(value);
        return true;
    }
    key.isNumber = false;
    key.name.clear();
    for (std::size_t i = 0; id[i] != 0; ++i) {
        auto c = static_cast<char16_t>(id[i]);
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        key.name.push_back(c);
    }
    return true;
}

std::string utf8Path(LPCWSTR fileName) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, fileName, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string path(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, fileName, -1, path.data(), size, nullptr, nullptr);
    path.resize(static_cast<std::size_t>(size) - 1);
    return path;
}

}  // namespace

HMODULE loadLibraryFromMemory(const void* data, std::size_t size) {
    return addModule(llvm::MemoryBuffer::getMemBufferCopy(
        llvm::StringRef(static_cast<const char*>(data), size), "image"));
}

}  // namespace winres

extern "C" {

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    using winres::fail;
    if (fileName == nullptr || fileName[0] == 0 || file != nullptr)
        return fail<HMODULE>(ERROR_INVALID_PARAMETER, nullptr);
    if (flags == 0) return fail<HMODULE>(ERROR_BAD_EXE_FORMAT, nullptr);
    if (flags != LOAD_LIBRARY_AS_DATAFILE) return fail<HMODULE>(ERROR_INVALID_PARAMETER, nullptr);
    const std::string path = winres::utf8Path(fileName);
    if (path.empty()) return fail<HMODULE>(ERROR_INVALID_PARAMETER, nullptr);
    // Read into memory rather than mapped, so that a file changed or cut
    // short later cannot fault a read.
    auto buffer = llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                              /*RequiresNullTerminator=*/false,
                                              /*IsVolatile=*/true);
    if (!buffer) return fail<HMODULE>(winres::errorOfFile(buffer.getError()), nullptr);
    return winres::addModule(std::move(*buffer));
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    using winres::fail;
    winres::ResourceKey typeKey;
    winres::ResourceKey nameKey;
    if (!winres::makeKey(type, typeKey) || !winres::makeKey(name, nameKey))
        return fail<HRSRC>(ERROR_INVALID_PARAMETER, nullptr);

    // The neutral language, the thread's language, its primary language with
    // the default sublanguage, then English (United States).
    const auto thread = static_cast<std::uint16_t>(GetThreadLocale() & 0xFFFF);
    const std::uint16_t languages[] = {0x0000, thread,
                                       static_cast<std::uint16_t>((thread & 0x3FF) | 0x400),
                                       0x0409};

    winres::Registry& r = winres::registry();
    const std::lock_guard lock(r.mutex);
    winres::Module* m = r.get(module);
    if (m == nullptr) return fail<HRSRC>(ERROR_INVALID_HANDLE, nullptr);
    winres::Resource resource;
    const DWORD error = m->image->find(typeKey, nameKey, languages, resource);
    if (error != ERROR_SUCCESS) return fail<HRSRC>(error, nullptr);
    m->found.emplace(resource.entry, resource);
    return reinterpret_cast<HRSRC>(const_cast<llvm::object::coff_resource_data_entry*>(resource.entry));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    winres::Registry& r = winres::registry();
    const std::lock_guard lock(r.mutex);
    winres::Module* m = r.get(module);
    if (m == nullptr) return winres::fail<DWORD>(ERROR_INVALID_HANDLE, 0);
    const auto it = m->found.find(resource);
    if (it == m->found.end()) return winres::fail<DWORD>(ERROR_INVALID_HANDLE, 0);
    return it->second.size;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    winres::Registry& r = winres::registry();
    const std::lock_guard lock(r.mutex);
    winres::Module* m = r.get(module);
    if (m == nullptr) return winres::fail<HGLOBAL>(ERROR_INVALID_HANDLE, nullptr);
    const auto it = m->found.find(resource);
    if (it == m->found.end()) return winres::fail<HGLOBAL>(ERROR_INVALID_HANDLE, nullptr);
    return const_cast<std::uint8_t*>(it->second.data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

BOOL FreeLibrary(HMODULE module) {
    winres::Registry& r = winres::registry();
    const std::lock_guard lock(r.mutex);
    if (r.modules.erase(module) == 0) return winres::fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

}  // extern "C"
