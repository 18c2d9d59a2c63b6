// The host stand-in's resource reader: the Windows meanings of its calls, and
// its answers to files that are cut short, corrupt or hostile. The small
// images are built here, byte by byte: one .rsrc section holding one
// resource, type 2, name "ABC", with the languages a case asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace icons_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits in little-endian order and drops the rest. The vector grows with zeros
// when the field lies past its end and never shrinks, so fields can be written in any order and
// skipped ones read as zero.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Two halves, low one first, give the little-endian order of a 32-bit field.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The top bit of an entry's second word marks an offset to another table; without it the offset
// leads to a data entry. The top bit of the first word marks an offset to a name string rather
// than a number. The two constants are equal but belong to different fields.
constexpr std::uint32_t kSubdir = 0x80000000u;
constexpr std::uint32_t kNamed = 0x80000000u;
// Where the section lies in memory and in the file. Offsets inside the tree count from the
// section's start, but a data entry holds an address in memory: data at section offset 0x60 has
// address 0x1060 and stands at 0x260 in the file.
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kRawPointer = 0x200;

// The resource section and where its parts lie, as offsets from its start.
struct Tree {
    // A table header takes 16 bytes and an entry 8. The root at 0 thus has its entry at 0x10, the
    // next table starts at 0x18 with its entry at 0x28, and the language table at 0x30 has its
    // entries from 0x40. What follows depends on the number of languages, so buildTree fills in
    // the zeros.
    Bytes bytes;
    std::size_t typeEntry = 0x10;   // root's one entry: type 2
    std::size_t nameTable = 0x18;   // type 2's table
    std::size_t nameEntry = 0x28;   // its one entry: "ABC"
    std::size_t languageTable = 0x30;
    std::size_t languageEntries = 0x40;
    std::size_t nameString = 0;
    std::size_t dataEntries = 0;    // one 16-byte entry per language
    std::size_t data = 0;           // the data of the first language
};

// One language entry and the bytes stored for it. The entries are written in the order given,
// which the tests for the fallback to the first language rely on.
struct Language {
    std::uint16_t id;
    std::string data;
};

// Lays out tables, name string, data entries and data in that order. With one language of four
// bytes the name string is at 0x48, the data entry at 0x50, the data at 0x60, and the section ends
// at 0x64.
Tree buildTree(const std::vector<Language>& languages) {
    Tree t;
    Bytes& b = t.bytes;
    const auto count = static_cast<std::uint32_t>(languages.size());
    put16(b, 0x0E, 1);                                            // root: one ID entry
    put32(b, t.typeEntry, 2);
    put32(b, t.typeEntry + 4, kSubdir | static_cast<std::uint32_t>(t.nameTable));
    put16(b, t.nameTable + 12, 1);                                // one name entry
    t.nameString = t.languageEntries + 8 * count;
    put32(b, t.nameEntry, kNamed | static_cast<std::uint32_t>(t.nameString));
    put32(b, t.nameEntry + 4, kSubdir | static_cast<std::uint32_t>(t.languageTable));
    put16(b, t.languageTable + 14, count);                        // ID entries
    // The length counts UTF-16 units and no terminator follows, so the string takes 2 + 3 * 2 = 8
    // bytes.
    put16(b, t.nameString, 3);
    put16(b, t.nameString + 2, 'A');
    put16(b, t.nameString + 4, 'B');
    put16(b, t.nameString + 6, 'C');
    t.dataEntries = t.nameString + 8;
    std::size_t data = t.dataEntries + 16 * count;
    t.data = data;
    for (std::uint32_t i = 0; i < count; ++i) {
        put32(b, t.languageEntries + 8 * i, languages[i].id);
        // The top bit stays clear, which makes this a leaf that leads to a data entry.
        put32(b, t.languageEntries + 8 * i + 4, static_cast<std::uint32_t>(t.dataEntries + 16 * i));
        put32(b, t.dataEntries + 16 * i, kSectionRva + static_cast<std::uint32_t>(data));
        put32(b, t.dataEntries + 16 * i + 4, static_cast<std::uint32_t>(languages[i].data.size()));
        // memcpy does not grow the vector, so the room has to be made first.
        b.resize(data + languages[i].data.size());
        std::memcpy(b.data() + data, languages[i].data.data(), languages[i].data.size());
        // Rounds up to a multiple of four for the next language. With "de" and "en" the first data
        // is at 0x78 and ends at 0x7A, so the second starts at (0x7A + 3) & ~3 = 0x7C.
        data = (data + languages[i].data.size() + 3) & ~std::size_t{3};
    }
    b.resize(data);
    return t;
}

// A PE32 DLL for i386 with the one section; offsets of the fields that the
// cases change.
struct Image {
    Bytes bytes;
    // The optional header starts at 0x58. Its PE32 form has 96 bytes before the data directories
    // of 8 bytes each, and the resource directory is the one with index 2, which gives 0xC8.
    static constexpr std::size_t kResourceDirectory = 0x58 + 96 + 2 * 8;
    // The optional header takes 96 + 16 * 8 = 224 bytes and the section header follows it
    // directly, at 0x138.
    static constexpr std::size_t kSection = 0x58 + 224;
    static constexpr std::size_t kVirtualSize = kSection + 8;
    static constexpr std::size_t kVirtualAddress = kSection + 12;
    static constexpr std::size_t kRawSize = kSection + 16;
    static constexpr std::size_t kRawPointerField = kSection + 20;
};

Image buildImage(const Bytes& section) {
    Image image;
    Bytes& b = image.bytes;
    // The headers fill exactly the space up to the section's place in the file. Every field below
    // lies within it, so nothing grows the vector before the section is appended at the end.
    b.assign(kRawPointer, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // The DOS header's pointer to the PE signature. The two zero bytes that complete the signature
    // come from the fill above.
    put32(b, 0x3C, 0x40);
    b[0x40] = 'P';
    b[0x41] = 'E';
    put16(b, 0x44, 0x14C);     // i386
    put16(b, 0x46, 1);         // one section
    put16(b, 0x54, 224);       // optional header size
    put16(b, 0x56, 0x2102);    // DLL, 32-bit, executable image
    put16(b, 0x58, 0x10B);     // PE32
    put32(b, 0x58 + 28, 0x10000000);
    put32(b, 0x58 + 32, 0x1000);
    put32(b, 0x58 + 36, 0x200);
    put32(b, 0x58 + 56, 0x2000);  // size of image
    put32(b, 0x58 + 60, kRawPointer);
    put16(b, 0x58 + 68, 2);
    put32(b, 0x58 + 92, 16);      // data directories
    put32(b, Image::kResourceDirectory, kSectionRva);
    put32(b, Image::kResourceDirectory + 4, static_cast<std::uint32_t>(section.size()));
    std::memcpy(b.data() + Image::kSection, ".rsrc", 5);
    put32(b, Image::kVirtualSize, static_cast<std::uint32_t>(section.size()));
    put32(b, Image::kVirtualAddress, kSectionRva);
    put32(b, Image::kRawSize, static_cast<std::uint32_t>(section.size()));
    put32(b, Image::kRawPointerField, kRawPointer);
    put32(b, Image::kSection + 36, 0x40000040);
    // This lands at kRawPointer only because the vector still has exactly that size.
    b.insert(b.end(), section.begin(), section.end());
    return image;
}

// A whole file built from the default tree after `change` has worked on it.
Bytes fileWith(const std::function<void(Tree&, Image&)>& change,
               const std::vector<Language>& languages = {{1033, "DATA"}}) {
    // The image is built before the change runs, so the sizes in its headers describe the
    // undamaged tree. A case can therefore corrupt the tree without the headers following, or
    // alter the headers alone. If a change makes the tree longer, the copy below is cut to the
    // room in the file.
    Tree tree = buildTree(languages);
    Image image = buildImage(tree.bytes);
    change(tree, image);
    // Changes to the tree land in the section's copy in the file.
    std::memcpy(image.bytes.data() + kRawPointer, tree.bytes.data(),
                std::min(tree.bytes.size(), image.bytes.size() - kRawPointer));
    return image.bytes;
}

void noChange(Tree&, Image&) {}

// The placeholder keeps a failed lookup apart from a resource that was found but is empty.
std::string asText(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(ReaderTest, FindsTheResourceOfAWellFormedImage) {
    const TempFile file(fileWith(noChange));
    const Library library(file.path());
    ASSERT_TRUE(library.valid()) << library.error();
    EXPECT_EQ(asText(library.bitmap("ABC")), "DATA");
    EXPECT_EQ(asText(library.bitmap("abc")), "DATA") << "names are looked up in upper case";
    // A string of "#" and digits stands for the number, so "#2" has to find the same type as
    // RT_BITMAP.
    EXPECT_EQ(asText(library.resource(widen("ABC").c_str(), widen("#2").c_str())), "DATA");
}

TEST(ReaderTest, MissingTypeNameAndLanguageEachHaveTheirError) {
    struct Case {
        const char* what;
        std::function<void(Tree&, Image&)> change;
        std::string name;
        LPCWSTR type;
        DWORD error;
    };
    // Each row makes a different level of the search come up empty, so the error shows how far it
    // got. "ABCD" has the stored name as its beginning, which must not count as a match. The last
    // row clears the directory slot, so there is no tree to search.
    const Case cases[] = {
        {"other type", noChange, "ABC", RT_MANIFEST, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"other name", noChange, "ABD", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"longer name", noChange, "ABCD", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"number for a name", noChange, "#1", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no language", [](Tree& t, Image&) { put16(t.bytes, t.languageTable + 14, 0); }, "ABC",
         RT_BITMAP, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"no resource directory",
         [](Tree&, Image& i) {
             put32(i.bytes, Image::kResourceDirectory, 0);
             put32(i.bytes, Image::kResourceDirectory + 4, 0);
         },
         "ABC", RT_BITMAP, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file(fileWith(c.change));
        const Library library(file.path());
        // These images are well formed, so the load has to succeed and only the lookup may fail.
        ASSERT_TRUE(library.valid()) << library.error();
        EXPECT_FALSE(library.resource(widen(c.name).c_str(), c.type).has_value());
        EXPECT_EQ(library.lastError(), c.error);
    }
}

TEST(ReaderTest, ChoosesNeutralThenThreadThenUsEnglishThenFirstLanguage) {
    struct Case {
        std::vector<Language> languages;
        LCID threadLocale;
        const char* expected;
    };
    // Each row puts one preference to the test. Neutral wins even when listed second and when US
    // English is present; with neither neutral, the thread's language nor US English, the first
    // entry is taken. In the last row 2057 (0x0809) and 1033 (0x0409) share the primary language
    // 9, yet only the full identifier counts, so "de" comes first.
    const Case cases[] = {
        {{{1031, "de"}, {1033, "en"}}, 1033, "en"},
        {{{1031, "de"}, {1033, "en"}}, 1031, "de"},
        {{{1033, "en"}, {0, "neutral"}}, 1031, "neutral"},
        {{{1036, "fr"}, {1033, "en"}}, 1031, "en"},
        {{{1036, "fr"}, {1040, "it"}}, 1031, "fr"},
        {{{1031, "de"}, {2057, "en-GB"}}, 1033, "de"},  // another sublanguage is no match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const TempFile file(fileWith(noChange, c.languages));
        const Library library(file.path());
        ASSERT_TRUE(library.valid()) << library.error();
        // Set after the load and before the lookup, so the locale has to take effect when the
        // resource is looked for.
        ASSERT_TRUE(SetThreadLocale(c.threadLocale));
        EXPECT_EQ(asText(library.bitmap("ABC")), c.expected);
        // Later cases and tests should start from US English again. The check above is non-fatal,
        // so this line is reached even when it fails.
        SetThreadLocale(1033);
    }
}

// Each case breaks one thing; the load or the lookup of "ABC" must fail
// with the error given, and nothing may be read outside the file.
TEST(ReaderTest, HostileImagesFailCleanly) {
    struct Case {
        const char* what;
        // A function rather than finished bytes, so each file is built only when its case runs.
        std::function<Bytes()> file;
        DWORD error;
    };
    // Wraps a change to the tree alone as a file builder. The change is captured by copy, because
    // the returned function is called after this one has ended.
    const auto tree = [](std::function<void(Tree&)> f) {
        return [f] { return fileWith([f](Tree& t, Image&) { f(t); }); };
    };
    const auto image = [](std::function<void(Image&)> f) {
        return [f] { return fileWith([f](Tree&, Image& i) { f(i); }); };
    };
    // The rows follow the reader's path: file and headers, section and directory, the tables, the
    // name, the data entry and at last the data. A table that leads back to an earlier one must be
    // refused as well, not followed again.
    const Case cases[] = {
        {"empty file", [] { return Bytes{}; }, ERROR_BAD_EXE_FORMAT},
        {"DOS signature only", [] { return Bytes{'M', 'Z'}; }, ERROR_BAD_EXE_FORMAT},
        {"headers cut short", [] { Bytes b = fileWith(noChange); b.resize(0x100); return b; },
         ERROR_BAD_EXE_FORMAT},
        {"section cut short", [] { Bytes b = fileWith(noChange); b.resize(kRawPointer + 0x20); return b; },
         ERROR_BAD_EXE_FORMAT},
        {"object file, not an image",
         [] { Bytes b(20, 0); put16(b, 0, 0x14C); return b; }, ERROR_BAD_EXE_FORMAT},
        {"no PE signature", image([](Image& i) { i.bytes[0x40] = 'X'; }), ERROR_BAD_EXE_FORMAT},
        {"PE signature beyond the file", image([](Image& i) { put32(i.bytes, 0x3C, 0x7FFFFFF0); }),
         ERROR_BAD_EXE_FORMAT},
        {"PE32+ optional header cut short",
         [] { Bytes b = fileWith(noChange); put16(b, 0x58, 0x20B); b.resize(0x58 + 100); return b; },
         ERROR_BAD_EXE_FORMAT},
        {"directory outside every section",
         image([](Image& i) { put32(i.bytes, Image::kResourceDirectory, 0x9000); }),
         ERROR_BAD_EXE_FORMAT},
        {"section data beyond the file",
         image([](Image& i) { put32(i.bytes, Image::kRawPointerField, 0x100000); }),
         ERROR_BAD_EXE_FORMAT},
        {"root table counts more entries than there are",
         tree([](Tree& t) {
             put32(t.bytes, t.typeEntry, 3);  // so the search goes on past it
             // Both counts together claim 131,070 entries, about a million bytes of table in a
             // section of 0x64 bytes.
             put16(t.bytes, 0x0C, 0xFFFF);
             put16(t.bytes, 0x0E, 0xFFFF);
         }),
         ERROR_BAD_EXE_FORMAT},
        {"type table beyond the section",
         tree([](Tree& t) { put32(t.bytes, t.typeEntry + 4, kSubdir | 0x7FFFFFF0u); }),
         ERROR_BAD_EXE_FORMAT},
        {"type leads back to the root",
         tree([](Tree& t) { put32(t.bytes, t.typeEntry + 4, kSubdir | 0); }), ERROR_BAD_EXE_FORMAT},
        {"name leads back to the type table",
         tree([](Tree& t) {
             // The table at 0x18 has already been used one level up, so here it would stand in for
             // a language table.
             put32(t.bytes, t.nameEntry + 4, kSubdir | static_cast<std::uint32_t>(t.nameTable));
         }),
         ERROR_BAD_EXE_FORMAT},
        {"name leads back to the root",
         tree([](Tree& t) { put32(t.bytes, t.nameEntry + 4, kSubdir | 0); }), ERROR_BAD_EXE_FORMAT},
        {"type entry is a data entry",
         tree([](Tree& t) { put32(t.bytes, t.typeEntry + 4, static_cast<std::uint32_t>(t.dataEntries)); }),
         ERROR_BAD_EXE_FORMAT},
        {"language entry is a table",
         tree([](Tree& t) {
             // At the third level an entry has to lead to data, so a further table is an error
             // even though its offset lies inside the section.
             put32(t.bytes, t.languageEntries + 4, kSubdir | static_cast<std::uint32_t>(t.languageTable));
         }),
         ERROR_BAD_EXE_FORMAT},
        {"name string beyond the section",
         tree([](Tree& t) { put32(t.bytes, t.nameEntry, kNamed | 0x10000); }), ERROR_BAD_EXE_FORMAT},
        {"name string at an odd offset",
         tree([](Tree& t) { put32(t.bytes, t.nameEntry, kNamed | static_cast<std::uint32_t>(t.nameString + 1)); }),
         ERROR_BAD_EXE_FORMAT},
        {"name longer than the section",
         tree([](Tree& t) { put16(t.bytes, t.nameString, 0xFFFF); }), ERROR_BAD_EXE_FORMAT},
        {"data entry beyond the section",
         tree([](Tree& t) { put32(t.bytes, t.languageEntries + 4, 0x7FFFFFF0u); }),
         ERROR_BAD_EXE_FORMAT},
        {"data outside every section",
         tree([](Tree& t) { put32(t.bytes, t.dataEntries, 0x00500000); }), ERROR_BAD_EXE_FORMAT},
        {"data in the image headers",
         tree([](Tree& t) { put32(t.bytes, t.dataEntries, 0x10); }), ERROR_BAD_EXE_FORMAT},
        {"data runs past the section",
         tree([](Tree& t) { put32(t.bytes, t.dataEntries + 4, 0x1000); }), ERROR_BAD_EXE_FORMAT},
        {"data address and size wrap around",
         tree([](Tree& t) {
             put32(t.bytes, t.dataEntries, kSectionRva + static_cast<std::uint32_t>(t.data));
             // In 32 bits 0x1060 + 0xFFFFFFF0 wraps to 0x1050, which lies inside the section, so a
             // check of that sum alone would accept the range.
             put32(t.bytes, t.dataEntries + 4, 0xFFFFFFF0u);
         }),
         ERROR_BAD_EXE_FORMAT},
        {"data in the zero-filled tail of the section",
         image([](Image& i) {
             // The file holds only the tree; the section is longer in memory.
             put32(i.bytes, Image::kRawSize, 0x60);
             // The tree up to 0x60 stays readable and the data starts right behind it, within the
             // memory size but past the bytes the section has in the file. The four bytes still
             // stand at 0x260, so a reader that ignored the raw size would return them.
             put32(i.bytes, Image::kVirtualSize, 0x1000);
         }),
         ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file(c.file());
        const Library library(file.path());
        // A case may be caught at load or only at lookup; either is accepted as long as the error
        // is the same.
        if (!library.valid()) {
            EXPECT_EQ(library.error(), c.error);
            continue;
        }
        EXPECT_FALSE(library.bitmap("ABC").has_value());
        EXPECT_EQ(library.lastError(), c.error);
    }
}

// Every cut of the real library loads or fails cleanly, and what it finds is
// what the whole file holds.
TEST(ReaderTest, TruncatedLibraryNeverGivesWrongBytes) {
    const Bytes whole = readFile(VARDEL_ICONS_DLL);
    const Library full(VARDEL_ICONS_DLL);
    ASSERT_TRUE(full.valid());
    const std::vector<std::string> names = {"BASELIN", "_BASELIN", "LINE_1", "ZOOWIN", "_ZOOWIN", "WALL14",
                                            "_WALL14"};
    // The fixed cuts fall in and around the headers. They need a file of at least 0x600 bytes,
    // which the bitmaps ensure; a cut past the end would form an invalid range below.
    std::vector<std::size_t> cuts = {0, 1, 2, 64, 0x80, 0x178, 0x200, 0x3FF, 0x400, 0x600};
    // Multiplying before dividing spreads the seven cuts evenly through the file, and the last cut
    // takes off a single byte.
    for (std::size_t i = 1; i < 8; ++i) cuts.push_back(whole.size() * i / 8);
    cuts.push_back(whole.size() - 1);
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const TempFile file(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const Library library(file.path());
        if (!library.valid()) {
            EXPECT_EQ(library.error(), ERROR_BAD_EXE_FORMAT);
            continue;
        }
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            const auto bytes = library.bitmap(name);
            if (bytes) {
                // A cut file may still load when what is missing lies further on, but a bitmap it
                // returns has to be complete. A shortened one would differ from the full library's
                // copy.
                EXPECT_EQ(bytes, full.bitmap(name));
            } else {
                // The name does exist in the whole file, so a cut must show as a bad format and
                // not as a name that was not found.
                EXPECT_EQ(library.lastError(), ERROR_BAD_EXE_FORMAT);
            }
        }
    }
}

TEST(ReaderTest, LoadLibraryExWArguments) {
    const TempFile file(fileWith(noChange));
    // The cases hold bare pointers into these strings, so the strings have to outlive the loop.
    const AcStdString path = widen(file.path().string());
    const AcStdString missing = widen(file.path().string() + ".absent");
    const AcStdString directory = widen(file.path().parent_path().string());
    const AcStdString empty;
    // Only its address is used, as a handle that is not null.
    int dummy = 0;
    struct Case {
        const char* what;
        LPCWSTR name;
        HANDLE handle;
        DWORD flags;
        DWORD error;
    };
    // Each row spoils one argument of a call that would otherwise succeed. Flags of 0 ask for a
    // load for execution, which is refused even though the file is well formed.
    const Case cases[] = {
        {"no name", nullptr, nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_INVALID_PARAMETER},
        {"empty name", empty.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_INVALID_PARAMETER},
        {"a file handle", path.c_str(), &dummy, LOAD_LIBRARY_AS_DATAFILE, ERROR_INVALID_PARAMETER},
        {"unknown flags", path.c_str(), nullptr, 0x80000000u, ERROR_INVALID_PARAMETER},
        {"load for execution", path.c_str(), nullptr, 0, ERROR_BAD_EXE_FORMAT},
        {"missing file", missing.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
        {"a directory", directory.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier case left behind, so a stale error cannot pass for the expected
        // one.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibraryExW(c.name, c.handle, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(ReaderTest, HandlesAreTheirLoadsOwnAndDieWithFreeLibrary) {
    const TempFile file(fileWith(noChange));
    const AcStdString path = widen(file.path().string());
    HMODULE first = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE second = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two loads of one file must not share a handle, or freeing one would end the other.
    EXPECT_NE(first, second);

    const AcStdString name = widen("ABC");
    HRSRC resource = FindResourceW(first, name.c_str(), RT_BITMAP);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(SizeofResource(first, resource), 4u);
    HGLOBAL data = LoadResource(first, resource);
    ASSERT_NE(data, nullptr);
    // Locking changes nothing: the data handle is itself the address of the bytes.
    EXPECT_EQ(LockResource(data), data);
    EXPECT_EQ(std::memcmp(LockResource(data), "DATA", 4), 0);

    // An HRSRC belongs to the load that found it.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SizeofResource(second, resource), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadResource(second, resource), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // One byte into the data is an address that the load never gave out as a resource handle, so
    // it has to be refused.
    const auto forged = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(data) + 1);
    EXPECT_EQ(SizeofResource(first, forged), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    EXPECT_TRUE(FreeLibrary(first));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Both the freed module and the resource found through it have to be rejected by value;
    // neither may be followed to memory that the free has released.
    EXPECT_EQ(FindResourceW(first, name.c_str(), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SizeofResource(first, resource), 0u);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));

    // The other load is untouched.
    EXPECT_NE(FindResourceW(second, name.c_str(), RT_BITMAP), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
}

TEST(ReaderTest, MalformedNumericKeysAreInvalidParameters) {
    const TempFile file(fileWith(noChange));
    const Library library(file.path());
    ASSERT_TRUE(library.valid());
    // No digits, a trailing letter, one more than 16 bits can hold, and a sign. A well-formed
    // number that does not exist, such as "#1", gives a not-found error instead.
    for (const char* key : {"#", "#2x", "#65536", "#-1"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(library.bitmap(key).has_value());
        EXPECT_EQ(library.lastError(), ERROR_INVALID_PARAMETER);
        // The same key now stands as the type, beside a name that exists, so the error can come
        // only from the key.
        EXPECT_FALSE(library.resource(widen("ABC").c_str(), widen(key).c_str()).has_value());
        EXPECT_EQ(library.lastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
}  // namespace icons_test
