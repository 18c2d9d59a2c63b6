// What the built vardel10.arx offers a Windows host that loads it: a 64-bit
// DLL named vardel10.arx with its two exports by ordinal, and the host
// functions it binds to korvan.exe and acdb18.dll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "process.h"
#include "winapi.h"

namespace {

// Whatever reading does not reach stays zero or empty, so after a failed read the tests fail on
// their comparisons.
struct PeView {
    WORD machine = 0;
    WORD magic = 0;
    WORD characteristics = 0;
    std::string exportName;
    // Entries in the export address table, which also holds functions exported without a name;
    // those do not show in `exports`.
    DWORD exportSlots = 0;
    std::map<DWORD, std::string> exports;               // ordinal -> name
    std::map<std::string, std::set<std::string>> imports;  // DLL (lower case) -> names
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads the headers, the export table and the import table of a PE file,
// following relative addresses through the section table.
class PeFile {
public:
    // A file that cannot be opened raises no error here: bytes_ stays empty and read() reports it
    // as not an MZ file.
    explicit PeFile(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    PeView read() const {
        PeView view;
        const auto* dos = at<IMAGE_DOS_HEADER>(0);
        if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) {
            ADD_FAILURE() << "not an MZ file";
            return view;
        }
        const auto* nt = at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
        if (nt == nullptr || nt->Signature != IMAGE_NT_SIGNATURE) {
            ADD_FAILURE() << "not a PE file";
            return view;
        }
        view.machine = nt->FileHeader.Machine;
        view.magic = nt->OptionalHeader.Magic;
        view.characteristics = nt->FileHeader.Characteristics;
        // A 32-bit optional header has its data directories at other offsets, so reading on
        // through the 64-bit structure would give wrong addresses.
        if (view.magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return view;

        // The section table follows the optional header, whose size the file states: 128 for
        // e_lfanew, 24 up to that header and 240 for it give 392. The table must be read before
        // the first atRva(), which depends on it.
        const std::size_t sectionsAt = static_cast<std::size_t>(dos->e_lfanew) +
                                       offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                       nt->FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const auto* section = at<IMAGE_SECTION_HEADER>(sectionsAt + i * sizeof(IMAGE_SECTION_HEADER));
            if (section != nullptr) sections_.push_back(*section);
        }

        const IMAGE_DATA_DIRECTORY& exportDir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (const auto* exports = atRva<IMAGE_EXPORT_DIRECTORY>(exportDir.VirtualAddress)) {
            view.exportName = stringAt(exports->Name);
            view.exportSlots = exports->NumberOfFunctions;
            for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
                // Two parallel arrays: 4-byte addresses of names and 2-byte indexes into the
                // address table. The index counts from zero, so Base is added for the ordinal:
                // Base 1 and index 0 give ordinal 1.
                const auto* name = atRva<DWORD>(exports->AddressOfNames + 4 * i);
                const auto* index = atRva<WORD>(exports->AddressOfNameOrdinals + 2 * i);
                if (name != nullptr && index != nullptr)
                    view.exports[exports->Base + *index] = stringAt(*name);
            }
        }

        const IMAGE_DATA_DIRECTORY& importDir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptors carry no count; one without a name ends them. A file without imports has
        // address 0, for which atRva() gives null at once.
        for (DWORD at = importDir.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* descriptor = atRva<IMAGE_IMPORT_DESCRIPTOR>(at);
            if (descriptor == nullptr || descriptor->Name == 0) break;
            std::set<std::string>& names = view.imports[lower(stringAt(descriptor->Name))];
            // The lookup table keeps the names; some linkers leave it out, and then the address
            // table in the file holds the same entries.
            DWORD thunk = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk
                                                         : descriptor->FirstThunk;
            for (;; thunk += sizeof(ULONGLONG)) {
                const auto* entry = atRva<ULONGLONG>(thunk);
                if (entry == nullptr || *entry == 0) break;
                // The top bit marks an import by number, held in the low 16 bits:
                // 0x8000000000000005 becomes "#5".
                if (*entry & IMAGE_ORDINAL_FLAG64)
                    names.insert("#" + std::to_string(*entry & 0xFFFF));
                else
                    names.insert(stringAt(static_cast<DWORD>(*entry) + sizeof(WORD)));  // past the hint
            }
        }
        return view;
    }

private:
    template <typename T>
    const T* at(std::size_t offset) const {
        // The first test keeps the subtraction from wrapping. With 100 bytes, offset 98 leaves 2,
        // too few for a DWORD, so the answer is null.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }

    // A section at address 0x1000 with its data at 0x400 in the file maps 0x1234 to 0x634. An
    // address without bytes in the file gives the file size, which at() and stringAt() take as
    // nothing there.
    std::size_t offsetOf(DWORD rva) const {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return bytes_.size();
    }

    template <typename T>
    const T* atRva(DWORD rva) const {
        return rva == 0 ? nullptr : at<T>(offsetOf(rva));
    }

    std::string stringAt(DWORD rva) const {
        const std::size_t offset = offsetOf(rva);
        if (offset >= bytes_.size()) return {};
        const char* text = bytes_.data() + offset;
        return std::string(text, strnlen(text, bytes_.size() - offset));
    }

    std::vector<char> bytes_;
    mutable std::vector<IMAGE_SECTION_HEADER> sections_;
};

// The file is read once, at the first call. A read failure is therefore reported in the test that
// calls first; later ones just see the unfilled view.
const PeView& module() {
    static const PeView view = PeFile(VARDEL10_MODULE_PATH).read();
    return view;
}

TEST(ModuleBinary, IsA64BitWindowsDll) {
    EXPECT_EQ(module().machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(module().magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);  // PE32+
    EXPECT_TRUE(module().characteristics & IMAGE_FILE_DLL);
}

TEST(ModuleBinary, ExportsTheTwoEntryFunctionsByOrdinalUnderTheModulesName) {
    EXPECT_EQ(module().exportName, "vardel10.arx");
    // A third export without a name would show here and not in the map.
    EXPECT_EQ(module().exportSlots, 2u);
    const std::map<DWORD, std::string> expected = {{1, "acrxEntryPoint"}, {2, "acrxGetApiVersion"}};
    EXPECT_EQ(module().exports, expected);
}

TEST(ModuleBinary, BindsTheAutoLispInterfaceToKorvanAndTheDatabaseToAcdb18) {
    const auto& imports = module().imports;
    ASSERT_TRUE(imports.count("korvan.exe"));
    const std::set<std::string> lisp = {"acedDefun", "acedGetArgs", "acedGetFunCode", "acedRetNil",
                                        "acedRetStr"};
    EXPECT_EQ(imports.at("korvan.exe"), lisp);

    ASSERT_TRUE(imports.count("acdb18.dll"));
    const std::set<std::string>& acdb18 = imports.at("acdb18.dll");
    EXPECT_TRUE(acdb18.count("acdbFail"));
    // C++ functions are imported under mangled names, so a fragment is looked for: in
    // "AcString6assign" the 6 is the length of "assign".
    for (const char* part : {"acrxSysRegistry", "AcRxDynamicLinker4desc", "AcString6assign",
                             "AcString7kwszPtr", "AcRxClass13isDerivedFrom"}) {
        EXPECT_TRUE(std::any_of(acdb18.begin(), acdb18.end(), [&](const std::string& name) {
            return name.find(part) != std::string::npos;
        })) << part;
    }
}

TEST(ModuleBinary, CarriesLibcurlAndTheCompilerRunTimeInside) {
    // Beside the host, only Windows' own DLLs: no libcurl, libstdc++, libgcc
    // or winpthread DLL.
    for (const auto& [dll, names] : module().imports) {
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix.
        EXPECT_NE(dll.rfind("lib", 0), 0u) << dll;
        EXPECT_EQ(dll.find("curl"), std::string::npos) << dll;
    }
    EXPECT_TRUE(module().imports.count("ws2_32.dll"));
}

TEST(ModuleBinary, DoesNotLoadWhereTheHostExecutableIsMissing) {
    // The probe has acdb18.dll beside it but is not korvan.exe, and no
    // korvan.exe is to be found: ERROR_MOD_NOT_FOUND.
    const auto result = testing_host::runProcess({LOAD_PROBE_PATH, VARDEL10_MODULE_PATH});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("system error 126"), std::string::npos) << result.err;
}

}  // namespace
