// What the built vardel10.arx offers a host that loads it: its name, its two
// exports and the host functions it takes from the process.
#include <gtest/gtest.h>

#include <llvm/Object/ELFObjectFile.h>
#include <llvm/Object/ObjectFile.h>

#include <algorithm>
#include <set>
#include <string>

#include "process.h"

namespace {

using namespace llvm;
using namespace llvm::object;

struct DynamicView {
    std::string soname;
    std::set<std::string> needed;
    std::set<std::string> defined;
    std::set<std::string> undefined;
};

DynamicView readModule() {
    DynamicView view;
    Expected<OwningBinary<ObjectFile>> binary = ObjectFile::createObjectFile(VARDEL10_MODULE_PATH);
    if (!binary) {
        ADD_FAILURE() << toString(binary.takeError());
        return view;
    }
    const auto* elf = dyn_cast<ELF64LEObjectFile>(binary->getBinary());
    if (elf == nullptr) {
        ADD_FAILURE() << "not a 64-bit little-endian ELF file";
        return view;
    }
    for (const ELFSymbolRef& symbol : elf->getDynamicSymbolIterators()) {
        Expected<StringRef> name = symbol.getName();
        if (!name) {
            ADD_FAILURE() << toString(name.takeError());
            continue;
        }
        if (name->empty()) continue;
        Expected<uint32_t> flags = symbol.getFlags();
        if (!flags) {
            ADD_FAILURE() << toString(flags.takeError());
            continue;
        }
        if (*flags & SymbolRef::SF_Undefined)
            view.undefined.insert(name->str());
        else
            view.defined.insert(name->str());
    }
    const auto& file = elf->getELFFile();
    Expected<typename ELF64LE::DynRange> entries = file.dynamicEntries();
    if (!entries) {
        ADD_FAILURE() << toString(entries.takeError());
        return view;
    }
    std::uint64_t strtabAddress = 0;
    for (const auto& entry : *entries) {
        if (entry.getTag() == ELF::DT_STRTAB) strtabAddress = entry.getPtr();
    }
    Expected<const uint8_t*> strtab = file.toMappedAddr(strtabAddress);
    if (!strtab) {
        ADD_FAILURE() << toString(strtab.takeError());
        return view;
    }
    for (const auto& entry : *entries) {
        const char* text = reinterpret_cast<const char*>(*strtab) + entry.getVal();
        if (entry.getTag() == ELF::DT_SONAME) view.soname = text;
        if (entry.getTag() == ELF::DT_NEEDED) view.needed.insert(text);
    }
    return view;
}

TEST(ModuleBinary, NamesItselfVardel10Arx) {
    EXPECT_EQ(readModule().soname, "vardel10.arx");
}

TEST(ModuleBinary, DefinesExactlyTheTwoEntryFunctions) {
    const std::set<std::string> expected = {"acrxEntryPoint", "acrxGetApiVersion"};
    EXPECT_EQ(readModule().defined, expected);
}

TEST(ModuleBinary, TakesTheAutoLispInterfaceFromTheProcessAndLinksItsLibraries) {
    const DynamicView view = readModule();
    for (const char* name :
         {"acedDefun", "acedGetFunCode", "acedGetArgs", "acedRetStr", "acedRetNil", "acdbFail",
          "curl_easy_perform"}) {
        EXPECT_TRUE(view.undefined.count(name)) << name;
    }
    // acdb18's C++ interface, under its mangled name.
    EXPECT_TRUE(std::any_of(view.undefined.begin(), view.undefined.end(), [](const std::string& s) {
        return s.find("acrxSysRegistry") != std::string::npos;
    }));
    for (const char* library : {"libacdb18.so", "libcurl.so.4"}) {
        EXPECT_TRUE(view.needed.count(library)) << library;
    }
}

TEST(ModuleBinary, DoesNotLoadWhereTheHostFunctionsAreMissing) {
    const auto result = testing_host::runProcess({LOAD_PROBE_PATH, VARDEL10_MODULE_PATH});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("undefined symbol: aced"), std::string::npos) << result.err;
}

}  // namespace
