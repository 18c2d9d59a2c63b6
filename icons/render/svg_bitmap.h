// Renders a toolbar picture's SVG source into the bitmap file that the
// resource compiler takes for a BITMAP resource.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace icons {

// The grey behind every picture: red, green and blue 192.
inline constexpr std::uint8_t kBackground = 192;

// Renders `svg` (the text of an SVG document whose viewBox is 0 0 size size)
// at `size` by `size` pixels over the background grey and answers a 24-bit
// bottom-up Windows bitmap file: the 14-byte file header, the 40-byte
// information header and the pixels, nothing else. `size` is 16 or 32.
// Throws std::runtime_error when the document cannot be read or drawn.
std::vector<std::uint8_t> renderBitmapFile(std::string_view svg, int size);

}  // namespace icons
