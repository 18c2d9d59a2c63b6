// The built library as a PE file, read with LLVM's COFF reader: a 32-bit x86
// DLL with no exports or imports, an entry point that answers 1, and a
// resource tree of exactly the bitmaps and the manifest.
#include <gtest/gtest.h>

#include <llvm/Object/COFF.h>
#include <llvm/Support/ConvertUTF.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "names.h"

namespace icons_test {
namespace {

using llvm::object::COFFObjectFile;
using llvm::object::coff_resource_dir_table;
using llvm::object::ResourceSectionRef;

// Opens the library anew for each test. The object reads from the buffer without owning it, so the
// buffer has to live longer; members are destroyed in reverse order, which makes the order of the
// two declarations matter.
class PeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto buffer = llvm::MemoryBuffer::getFile(VARDEL_ICONS_DLL, /*IsText=*/false,
                                                  /*RequiresNullTerminator=*/false);
        ASSERT_TRUE(buffer) << buffer.getError().message();
        buffer_ = std::move(*buffer);
        auto object = COFFObjectFile::create(buffer_->getMemBufferRef());
        ASSERT_TRUE(static_cast<bool>(object)) << llvm::toString(object.takeError());
        object_ = std::move(*object);
    }

    std::unique_ptr<llvm::MemoryBuffer> buffer_;
    std::unique_ptr<COFFObjectFile> object_;
};

// The object a checked read found, or null after reporting its error.
template <typename T>
const T* found(llvm::Expected<const T&> value) {
    // An llvm::Expected has to be tested, and its error taken, before it is destroyed. The failure
    // is recorded as non-fatal because a fatal one needs a function returning void, so each caller
    // has to stop on null itself.
    if (!value) {
        ADD_FAILURE() << llvm::toString(value.takeError());
        return nullptr;
    }
    return &*value;
}

TEST_F(PeTest, IsA32BitX86Dll) {
    ASSERT_NE(object_->getDOSHeader(), nullptr);
    ASSERT_NE(object_->getPE32Header(), nullptr);
    // The reader offers either a PE32 or a PE32+ header, so a null here confirms the 32-bit form.
    EXPECT_EQ(object_->getPE32PlusHeader(), nullptr);
    EXPECT_EQ(object_->getMachine(), llvm::COFF::IMAGE_FILE_MACHINE_I386);
    EXPECT_NE(object_->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL, 0);
    EXPECT_NE(object_->getCharacteristics() & llvm::COFF::IMAGE_FILE_EXECUTABLE_IMAGE, 0);
    EXPECT_NE(object_->getCharacteristics() & llvm::COFF::IMAGE_FILE_32BIT_MACHINE, 0);
}

TEST_F(PeTest, HasNoExportsAndNoImports) {
    for (const auto index : {llvm::COFF::EXPORT_TABLE, llvm::COFF::IMPORT_TABLE,
                             llvm::COFF::IAT, llvm::COFF::DELAY_IMPORT_DESCRIPTOR,
                             llvm::COFF::BOUND_IMPORT}) {
        SCOPED_TRACE(index);
        // A null means that the header has no such directory slot at all, which differs from a
        // slot that is present and zero.
        const auto* directory = object_->getDataDirectory(index);
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(directory->RelativeVirtualAddress, 0u);
        EXPECT_EQ(directory->Size, 0u);
    }
    // The directory slots were checked raw above; these ask the reader's own parsed view for the
    // same answer.
    EXPECT_TRUE(object_->export_directories().empty());
    EXPECT_TRUE(object_->import_directories().empty());
    EXPECT_TRUE(object_->delay_import_directories().empty());
}

TEST_F(PeTest, EntryPointAnswersOneAndPopsItsThreeArguments) {
    // mov eax, 1; ret 12: the stdcall DllMain that reads and calls nothing.
    const std::uint32_t entry = object_->getPE32Header()->AddressOfEntryPoint;
    ASSERT_NE(entry, 0u);
    llvm::ArrayRef<std::uint8_t> code;
    // An llvm::Error converts to true on failure, so the assertion expects false. Eight bytes
    // cover both instructions, five for the first and three for the second.
    ASSERT_FALSE(static_cast<bool>(object_->getRvaAndSizeAsBytes(entry, 8, code)));
    // B8 takes a 32-bit little-endian operand, 01 00 00 00, and C2 a 16-bit one, 0C 00, which is
    // 12: three arguments of four bytes each.
    const std::vector<std::uint8_t> expected = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.end()), expected);
}

TEST_F(PeTest, ResourceTreeHoldsExactlyTheBitmapsAndTheManifest) {
    // The tree has three levels, type, then name or identifier, then language, and the language
    // entry leads to the data. The loops below walk every path and collect what they meet; the
    // sets are compared at the end.
    ResourceSectionRef tree;
    ASSERT_FALSE(static_cast<bool>(tree.load(object_.get())));
    const coff_resource_dir_table* root = found(tree.getBaseTable());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NumberOfNameEntries, 0u);
    // This has to be fatal, because the outer loop reads exactly two entries.
    ASSERT_EQ(root->NumberOfIDEntries, 2u);

    std::set<std::uint32_t> types;
    // A multiset keeps repeats, so a name entered twice would make the final comparison fail.
    std::multiset<std::string> bitmapNames;
    std::set<std::uint32_t> manifestIds;
    std::size_t leaves = 0;
    for (std::uint32_t t = 0; t < 2; ++t) {
        const auto* typeEntry = found(tree.getTableEntry(*root, t));
        ASSERT_NE(typeEntry, nullptr);
        const std::uint32_t type = typeEntry->Identifier.ID;
        types.insert(type);
        ASSERT_TRUE(typeEntry->Offset.isSubDir());
        const coff_resource_dir_table* names = found(tree.getEntrySubDir(*typeEntry));
        ASSERT_NE(names, nullptr);
        // Types 2 and 24 are bitmaps and manifests. Bitmaps may have only names and the manifest
        // only a number, so an entry of the wrong kind is reported even though it is not collected
        // below.
        if (type == 2) {
            EXPECT_EQ(names->NumberOfIDEntries, 0u) << "a bitmap has a numeric identifier";
        }
        if (type == 24) {
            EXPECT_EQ(names->NumberOfNameEntries, 0u);
        }
        const std::uint32_t count =
            static_cast<std::uint32_t>(names->NumberOfNameEntries) + names->NumberOfIDEntries;
        for (std::uint32_t n = 0; n < count; ++n) {
            const auto* nameEntry = found(tree.getTableEntry(*names, n));
            ASSERT_NE(nameEntry, nullptr);
            // Named entries come before numbered ones in a table, so the index alone tells which
            // kind an entry is. Reading a numbered entry as a name would take its identifier for a
            // string offset.
            if (n < names->NumberOfNameEntries) {
                auto text = tree.getEntryNameString(*nameEntry);
                ASSERT_TRUE(static_cast<bool>(text)) << llvm::toString(text.takeError());
                std::string utf8;
                ASSERT_TRUE(llvm::convertUTF16ToUTF8String(*text, utf8));
                if (type == 2) bitmapNames.insert(utf8);
            } else if (type == 24) {
                manifestIds.insert(nameEntry->Identifier.ID);
            }
            ASSERT_TRUE(nameEntry->Offset.isSubDir());
            const coff_resource_dir_table* languages = found(tree.getEntrySubDir(*nameEntry));
            ASSERT_NE(languages, nullptr);
            ASSERT_EQ(languages->NumberOfNameEntries, 0u);
            // With a single language under each name, the leaf count equals the number of
            // resources.
            ASSERT_EQ(languages->NumberOfIDEntries, 1u);
            const auto* languageEntry = found(tree.getTableEntry(*languages, 0));
            ASSERT_NE(languageEntry, nullptr);
            // 1033 is 0x0409, US English.
            EXPECT_EQ(languageEntry->Identifier.ID, 1033u);
            ASSERT_FALSE(languageEntry->Offset.isSubDir());
            const auto* data = found(tree.getEntryData(*languageEntry));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->Codepage, 0u);
            ++leaves;
        }
    }
    EXPECT_EQ(types, (std::set<std::uint32_t>{2, 24}));
    EXPECT_EQ(manifestIds, (std::set<std::uint32_t>{2}));
    // 259 pictures at two sizes make 518 bitmaps, and the manifest is one more.
    EXPECT_EQ(leaves, 519u);

    std::multiset<std::string> expected;
    for (const auto& name : pictureNames()) {
        expected.insert(name);
        expected.insert("_" + name);
    }
    EXPECT_EQ(bitmapNames, expected);
}

}  // namespace
}  // namespace icons_test
