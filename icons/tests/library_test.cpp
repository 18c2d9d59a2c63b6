// The built library as the host reads it: through the stand-in's
// LoadLibraryExW / FindResourceW, every name, its bitmap's header and pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "names.h"
#include "support.h"

namespace icons_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian field. Each byte is widened to unsigned before its shift, because a byte
// of 0x80 or more shifted by 24 would not fit a signed int. The index is not checked, so the
// caller must know that at + 3 lies inside b.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// The bytes promote to int here, and the largest result, 0xFFFF, fits it, so no cast is needed
// before the shift.
std::uint16_t u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Relies on no picture name starting with an underscore itself.
bool isLarge(const std::string& name) { return name[0] == '_'; }

std::vector<std::string> allResourceNames() {
    std::vector<std::string> all;
    for (const auto& name : pictureNames()) {
        all.push_back(name);
        all.push_back("_" + name);
    }
    return all;
}

class LibraryTest : public ::testing::Test {
protected:
    // Loads the library once for the whole suite and keeps each bitmap found. A name that is not
    // found is left out of the map rather than reported here, so the failure shows in the tests
    // that ask for it.
    static void SetUpTestSuite() {
        library_ = std::make_unique<Library>(VARDEL_ICONS_DLL);
        ASSERT_TRUE(library_->valid()) << "error " << library_->error();
        for (const auto& name : allResourceNames()) {
            auto bytes = library_->bitmap(name);
            if (bytes) bitmaps_[name] = std::move(*bytes);
        }
    }
    static void TearDownTestSuite() {
        bitmaps_.clear();
        library_.reset();
    }

    // Every resource name must have been found for a test to look at pixels.
    static const Bytes& bitmap(const std::string& name) {
        // A missing name yields this empty vector. It is static because the function returns a
        // reference, and it fails the size checks in the tests.
        static const Bytes none;
        const auto it = bitmaps_.find(name);
        return it == bitmaps_.end() ? none : it->second;
    }

    static std::unique_ptr<Library> library_;
    static std::map<std::string, Bytes> bitmaps_;
};

std::unique_ptr<Library> LibraryTest::library_;
std::map<std::string, Bytes> LibraryTest::bitmaps_;

TEST_F(LibraryTest, EveryNameHasAPackedDibOfItsSize) {
    const auto names = allResourceNames();
    ASSERT_EQ(names.size(), 518u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const Bytes& b = bitmap(name);
        const std::uint32_t side = isLarge(name) ? 32 : 16;
        // The header takes 40 bytes and each pixel three: 40 + 16 * 16 * 3 = 808 and 40 + 32 * 32
        // * 3 = 3,112. The check is fatal because the reads below go up to byte 39.
        ASSERT_EQ(b.size(), isLarge(name) ? 3112u : 808u);
        EXPECT_EQ(u32(b, 0), 40u);                         // header size
        EXPECT_EQ(static_cast<std::int32_t>(u32(b, 4)), static_cast<std::int32_t>(side));
        // The height is signed: a positive value means rows stored from the bottom up, while -32
        // would mean top down.
        EXPECT_EQ(static_cast<std::int32_t>(u32(b, 8)), static_cast<std::int32_t>(side));
        EXPECT_EQ(u16(b, 12), 1u);                         // planes
        EXPECT_EQ(u16(b, 14), 24u);                        // bits per pixel
        EXPECT_EQ(u32(b, 16), 0u);                         // BI_RGB
        EXPECT_EQ(u32(b, 20), side * side * 3);            // 768 or 3,072
        EXPECT_EQ(u32(b, 24), 0u);                         // horizontal resolution
        EXPECT_EQ(u32(b, 28), 0u);                         // vertical resolution
        EXPECT_EQ(u32(b, 32), 0u);                         // colours used
        EXPECT_EQ(u32(b, 36), 0u);                         // important colours
    }
}

TEST_F(LibraryTest, NamesOutsideTheListFindNothing) {
    for (const auto& name : absentNames()) {
        for (const auto& form : {name, "_" + name}) {
            SCOPED_TRACE(form);
            EXPECT_FALSE(library_->bitmap(form).has_value());
            EXPECT_EQ(library_->lastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
        }
    }
}

TEST_F(LibraryTest, BottomLeftPixelIsBackgroundEverywhere) {
    for (const auto& name : allResourceNames()) {
        SCOPED_TRACE(name);
        const Bytes& b = bitmap(name);
        // With rows stored bottom up, the first pixel after the 40-byte header is the bottom left
        // one, in bytes 40 to 42.
        ASSERT_GE(b.size(), 43u);
        EXPECT_EQ(b[40], 0xC0);
        EXPECT_EQ(b[41], 0xC0);
        EXPECT_EQ(b[42], 0xC0);
    }
}

TEST_F(LibraryTest, BackgroundOnlyPicturesHoldNothingButTheGrey) {
    for (const auto& name : backgroundOnlyNames()) {
        for (const auto& form : {name, "_" + name}) {
            SCOPED_TRACE(form);
            const Bytes& b = bitmap(form);
            // Stepping 40 bytes into an empty vector would be undefined, so a missing bitmap has
            // to end the test here.
            ASSERT_FALSE(b.empty());
            EXPECT_TRUE(std::all_of(b.begin() + 40, b.end(), [](std::uint8_t v) { return v == 0xC0; }));
        }
    }
}

TEST_F(LibraryTest, SharedPicturesAreIdenticalAndAllOthersDistinct) {
    // Partition the resource names by their bytes and compare the groups of
    // more than one with the expected ones.
    std::map<Bytes, std::set<std::string>> byContent;
    // Found small and large pictures differ in byte count, so they never share a group, and the
    // first name of a group is enough to tell its size below.
    for (const auto& name : allResourceNames()) byContent[bitmap(name)].insert(name);

    std::set<std::set<std::string>> shared;
    std::size_t small = 0;
    std::size_t large = 0;
    for (const auto& [content, names] : byContent) {
        if (names.size() > 1) shared.insert(names);
        (isLarge(*names.begin()) ? large : small) += 1;
    }
    std::set<std::set<std::string>> expected;
    for (const auto& group : sharedGroups()) expected.emplace(group.begin(), group.end());
    EXPECT_EQ(shared, expected);
    // Among 259 small pictures, one group of three and four pairs make 2 + 4 = 6 repeats, which
    // leaves 253. Among the large ones, one group of three and seven pairs make 9, which leaves
    // 250.
    EXPECT_EQ(small, 253u);
    EXPECT_EQ(large, 250u);
}

TEST_F(LibraryTest, NoLargePictureIsItsSmallPartnerDoubled) {
    const auto backgroundOnly = backgroundOnlyNames();
    for (const auto& name : pictureNames()) {
        // A picture of one colour always equals its own doubling, so the background-only ones have
        // to be left out.
        if (std::find(backgroundOnly.begin(), backgroundOnly.end(), name) != backgroundOnly.end())
            continue;
        SCOPED_TRACE(name);
        const Bytes& small = bitmap(name);
        const Bytes& large = bitmap("_" + name);
        ASSERT_EQ(small.size(), 808u);
        ASSERT_EQ(large.size(), 3112u);
        bool doubled = true;
        // Both loops stop at the first pixel that differs; otherwise a later matching pixel would
        // set the flag back to true.
        for (std::size_t y = 0; y < 32 && doubled; ++y) {
            for (std::size_t x = 0; x < 32 && doubled; ++x) {
                // Large pixel (7, 5) starts at 40 + (5 * 32 + 7) * 3 = 541 and is compared with
                // small pixel (3, 2) at 40 + (2 * 16 + 3) * 3 = 145. Rows of 96 and 48 bytes are
                // multiples of four, so there is no row padding to skip.
                const std::size_t l = 40 + (y * 32 + x) * 3;
                const std::size_t s = 40 + ((y / 2) * 16 + x / 2) * 3;
                doubled = std::equal(large.begin() + static_cast<std::ptrdiff_t>(l),
                                     large.begin() + static_cast<std::ptrdiff_t>(l + 3),
                                     small.begin() + static_cast<std::ptrdiff_t>(s));
            }
        }
        EXPECT_FALSE(doubled);
    }
}

}  // namespace
}  // namespace icons_test
