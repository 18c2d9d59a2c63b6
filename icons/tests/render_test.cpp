// The render tool's bitmap file: header, row order, channel order and the
// background, on small drawings whose every pixel is known.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "svg_bitmap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string svg(int size, const std::string& body) {
    const std::string s = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
           "\" viewBox=\"0 0 " + s + " " + s + "\">" + body + "</svg>";
}

// The blue, green and red of the pixel at column x, row y counted from the top.
std::vector<int> pixel(const Bytes& file, int size, int x, int y) {
    const std::size_t at = 54 + (static_cast<std::size_t>(size - 1 - y) * static_cast<std::size_t>(size) +
                                 static_cast<std::size_t>(x)) * 3;
    return {file[at], file[at + 1], file[at + 2]};
}

class RenderTest : public ::testing::TestWithParam<int> {};

TEST_P(RenderTest, WritesBottomUpBlueGreenRedOverTheGrey) {
    const int size = GetParam();
    const int half = size / 2;
    // Red top-left quadrant, blue bottom-right quadrant, the rest bare.
    const std::string h = std::to_string(half);
    const Bytes file = icons::renderBitmapFile(
        svg(size, "<rect x=\"0\" y=\"0\" width=\"" + h + "\" height=\"" + h + "\" fill=\"#FF0000\"/>"
                  "<rect x=\"" + h + "\" y=\"" + h + "\" width=\"" + h + "\" height=\"" + h +
                  "\" fill=\"#0000FF\"/>"),
        size);

    const auto pixels = static_cast<std::uint32_t>(size * size * 3);
    ASSERT_EQ(file.size(), 54u + pixels);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(file, 2), 54u + pixels);
    EXPECT_EQ(u32(file, 10), 54u);
    EXPECT_EQ(u32(file, 14), 40u);
    EXPECT_EQ(u32(file, 18), static_cast<std::uint32_t>(size));
    EXPECT_EQ(u32(file, 22), static_cast<std::uint32_t>(size));
    EXPECT_EQ(u32(file, 26), 24u << 16 | 1u);  // planes 1, 24 bits per pixel
    EXPECT_EQ(u32(file, 30), 0u);
    EXPECT_EQ(u32(file, 34), pixels);
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(u32(file, at), 0u) << at;

    const std::vector<int> red = {0, 0, 255};
    const std::vector<int> blue = {255, 0, 0};
    const std::vector<int> grey = {192, 192, 192};
    EXPECT_EQ(pixel(file, size, 0, 0), red);
    EXPECT_EQ(pixel(file, size, half - 1, half - 1), red);
    EXPECT_EQ(pixel(file, size, size - 1, size - 1), blue);
    EXPECT_EQ(pixel(file, size, half, half), blue);
    EXPECT_EQ(pixel(file, size, 0, size - 1), grey);  // the first pixel stored
    EXPECT_EQ(pixel(file, size, size - 1, 0), grey);
    // The first pixel stored is the bottom-left one.
    EXPECT_EQ((std::vector<int>{file[54], file[55], file[56]}), grey);
}

TEST_P(RenderTest, AnEmptyDrawingIsTheGreyOnly) {
    const int size = GetParam();
    const Bytes file = icons::renderBitmapFile(svg(size, ""), size);
    ASSERT_EQ(file.size(), 54u + static_cast<std::size_t>(size * size * 3));
    for (std::size_t i = 54; i < file.size(); ++i) ASSERT_EQ(file[i], 0xC0) << i;
}

INSTANTIATE_TEST_SUITE_P(BothSizes, RenderTest, ::testing::Values(16, 32));

TEST(RenderErrorsTest, RejectsWhatIsNotAPictureOfTheSize) {
    struct Case {
        const char* what;
        std::string document;
        int size;
    };
    const Case cases[] = {
        {"drawn for the other size", svg(32, ""), 16},
        {"drawn for the other size", svg(16, ""), 32},
        {"no viewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>", 16},
        {"not SVG", "not an SVG document", 16},
        {"unsupported size", svg(24, ""), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(icons::renderBitmapFile(c.document, c.size), std::runtime_error);
    }
}

}  // namespace
