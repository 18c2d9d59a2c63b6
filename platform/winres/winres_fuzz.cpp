// libFuzzer target: any bytes, mapped as a library, then looked up the way
// the host reads the toolbar library. A lookup may fail; it must not crash
// or read outside the input, and what it finds is read to its last byte.
#include <cstddef>
#include <cstdint>

#include "winres.h"
#include "winres_internal.h"

namespace {

struct Query {
    LPCWSTR type;
    LPCWSTR name;
};

const Query kQueries[] = {
    {RT_BITMAP, ACRX_T("BLANK")},    {RT_BITMAP, ACRX_T("_BLANK")},
    {RT_BITMAP, ACRX_T("LINE_1")},   {RT_BITMAP, ACRX_T("_ZOOWIN")},
    {RT_BITMAP, ACRX_T("osnend")},   {RT_BITMAP, ACRX_T("WALL14")},
    {RT_BITMAP, MAKEINTRESOURCEW(1)}, {RT_MANIFEST, MAKEINTRESOURCEW(2)},
    {RT_MANIFEST, ACRX_T("#2")},      {ACRX_T("BITMAP"), ACRX_T("B1")},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HMODULE module = winres::loadLibraryFromMemory(data, size);
    if (module == nullptr) return 0;
    volatile unsigned sum = 0;
    for (const Query& query : kQueries) {
        HRSRC resource = FindResourceW(module, query.name, query.type);
        if (resource == nullptr) continue;
        const DWORD length = SizeofResource(module, resource);
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, resource)));
        if (bytes == nullptr) __builtin_trap();
        for (DWORD i = 0; i < length; ++i) sum = sum + bytes[i];
    }
    FreeLibrary(module);
    return 0;
}
