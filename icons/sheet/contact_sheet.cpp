// contact_sheet LIBRARY.dll BITMAPS.txt OUTPUT.png
// Reads every picture back out of the built library, through the host
// stand-in's resource reader, and draws one PNG for review: per name the
// small and the large picture at their own size, then both enlarged to 64
// pixels (the small one 4 times, the large one twice), and the name.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "winres.h"

namespace {

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// A library mapped as a data file, freed on scope exit.
class Library {
public:
    // Throws when the library cannot be loaded. The destructor does not run for an object whose
    // constructor threw, so FreeLibrary only gets a module that was loaded.
    explicit Library(const std::string& path) {
        // UTF-8 never needs more UTF-16 units than it has bytes, so the path's length plus one for
        // the terminator is enough.
        std::vector<ACHAR> wide(path.size() + 1);
        const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                                          static_cast<int>(wide.size()));
        // The terminator is counted, so even an empty path converts to one unit and 0 can only
        // mean failure.
        if (n == 0) throw std::runtime_error("cannot convert the path " + path);
        // As a data file the library is mapped for its resources only: its entry point is not run
        // and its imports are not resolved.
        module_ = LoadLibraryExW(wide.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (module_ == nullptr)
            throw std::runtime_error("cannot load " + path + " (error " +
                                     std::to_string(GetLastError()) + ")");
    }
    // A copy would free the same module a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { FreeLibrary(module_); }

    // The bitmap resource `name`, or an empty vector when the library lacks it.
    std::vector<std::uint8_t> bitmap(const std::string& name) const {
        // Widens char by char without decoding UTF-8, so resource names have to be ASCII.
        const AcStdString wide(name.begin(), name.end());
        HRSRC found = FindResourceW(module_, wide.c_str(), RT_BITMAP);
        if (found == nullptr) return {};
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
        if (bytes == nullptr) return {};
        // The resource memory belongs to the module. The bytes are copied out, so the result does
        // not depend on the library staying loaded.
        return {bytes, bytes + SizeofResource(module_, found)};
    }

private:
    HMODULE module_ = nullptr;
};

// Reads a little-endian value; the caller must make sure that at + 3 is inside the vector. Each
// byte is widened to unsigned before its shift, since a byte of 128 or more shifted by 24 would
// overflow an int.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A packed 24-bit bottom-up DIB of `side` by `side` pixels as a surface.
SurfacePtr decode(const std::vector<std::uint8_t>& dib, int side, const std::string& name) {
    const auto s = static_cast<std::size_t>(side);
    // A bitmap resource has no 14-byte file header and starts at the 40-byte information header.
    // The exact sizes are 40 + 768 = 808 bytes for side 16 and 40 + 3072 = 3112 for side 32; such
    // rows need no padding.
    const std::size_t pixels = 40 + s * s * 3;
    // The length is compared first, so the reads that follow stay in range. Offset 12 holds two
    // 16-bit fields read as one word, planes (1) in the low half and bits per pixel (24) in the
    // high half. Offset 8 is the height, which is positive for bottom-up rows, and offset 16 the
    // compression, 0 for none.
    if (dib.size() != pixels || read32(dib, 0) != 40 || read32(dib, 4) != s ||
        read32(dib, 8) != s || read32(dib, 12) != (24u << 16 | 1u) || read32(dib, 16) != 0)
        throw std::runtime_error(name + " is not a " + std::to_string(side) + " by " +
                                 std::to_string(side) + " 24-bit bitmap");
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side));
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    for (std::size_t y = 0; y < s; ++y) {
        // Turns the picture upright: for side 16, surface row 0 comes from the last stored row, at
        // 40 + 15 x 48 = 760.
        const std::uint8_t* row = dib.data() + 40 + (s - 1 - y) * s * 3;
        for (std::size_t x = 0; x < s; ++x) {
            // Stored as blue, green, red: the bytes 10 20 30 in hex become the word 0x00302010.
            const std::uint32_t p = static_cast<std::uint32_t>(row[3 * x]) |
                                    static_cast<std::uint32_t>(row[3 * x + 1]) << 8 |
                                    static_cast<std::uint32_t>(row[3 * x + 2]) << 16;
            std::memcpy(data + y * stride + x * sizeof p, &p, sizeof p);
        }
    }
    // Tells cairo that the pixels were changed without its drawing calls, so that it does not go
    // on using anything it has cached.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The names of the small pictures, in the order of the list.
std::vector<std::string> smallNames(const std::string& listPath) {
    std::ifstream in(listPath);
    if (!in) throw std::runtime_error("cannot open " + listPath);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        // Only the first field of a line counts. Blank lines, lines starting with # and names
        // starting with an underscore are skipped; the last are the large pictures, which
        // drawSheet looks up by putting the underscore before the small name.
        if (!(fields >> name) || name[0] == '#' || name[0] == '_') continue;
        names.push_back(name);
    }
    return names;
}

// Draws `picture` with its top left corner at (x, y) in sheet pixels. The translation comes before
// the scaling, so the position itself is not enlarged. Saving and restoring keeps the
// transformation and the source from reaching later drawing.
void drawScaled(cairo_t* cr, cairo_surface_t* picture, double x, double y, double scale) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    // The filter belongs to the source pattern and so has to be set after the source. Nearest
    // keeps enlarged pixels sharp: at scale 4 each becomes a plain 4 x 4 block.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

// All in pixels. A cell holds its four pictures at offsets 0, 22, 62 and 134; the last ends at 134
// + 64 = 198, which leaves 14 of the 212 as a gap to the next cell.
constexpr int kColumns = 8;
constexpr int kCellWidth = 212;
constexpr int kCellHeight = 96;
constexpr int kMargin = 16;
constexpr int kTitleHeight = 36;

void drawSheet(const Library& library, const std::vector<std::string>& names,
               const std::string& output) {
    const int count = static_cast<int>(names.size());
    // Rounds up: 9 names need 2 rows, 8 need 1, and an empty list none, which leaves a sheet with
    // just the title.
    const int rows = (count + kColumns - 1) / kColumns;
    const int width = 2 * kMargin + kColumns * kCellWidth;
    // With 2 rows this is 32 + 36 + 192 = 260; the width is always 32 + 8 x 212 = 1728.
    const int height = 2 * kMargin + kTitleHeight + rows * kCellHeight;
    const SurfacePtr sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    const CairoPtr cr(cairo_create(sheet.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_set_font_size(cr.get(), 16);
    cairo_move_to(cr.get(), kMargin, kMargin + 18);
    const std::string title = "vardel_icons: " + std::to_string(count) +
                              " names, 16 x 16 and 32 x 32, as read from the library";
    cairo_show_text(cr.get(), title.c_str());
    cairo_set_font_size(cr.get(), 11);

    // Missing pictures are collected and reported together after the loop, so one run names them
    // all. A picture of the wrong format ends the run at once, in decode.
    std::vector<std::string> missing;
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        const auto small = library.bitmap(name);
        const auto large = library.bitmap("_" + name);
        if (small.empty()) missing.push_back(name);
        if (large.empty()) missing.push_back("_" + name);
        if (small.empty() || large.empty()) continue;
        const SurfacePtr smallPicture = decode(small, 16, name);
        const SurfacePtr largePicture = decode(large, 32, "_" + name);

        // Cells fill row by row. Name 9, counted from 0, is in column 1 of row 1: x = 16 + 212 =
        // 228 and y = 16 + 36 + 96 = 148.
        const double x = kMargin + (i % kColumns) * kCellWidth;
        const double y = kMargin + kTitleHeight + (i / kColumns) * kCellHeight;
        // The offsets 16 and 8 put the middle of both unscaled pictures at y + 24, so they line up
        // with each other.
        drawScaled(cr.get(), smallPicture.get(), x, y + 16, 1);
        drawScaled(cr.get(), largePicture.get(), x + 22, y + 8, 1);
        drawScaled(cr.get(), smallPicture.get(), x + 62, y, 4);
        drawScaled(cr.get(), largePicture.get(), x + 134, y, 2);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        // This is the text's baseline, 16 pixels below the enlarged pictures, which end at y + 64.
        cairo_move_to(cr.get(), x, y + 80);
        cairo_show_text(cr.get(), name.c_str());
    }
    if (!missing.empty()) {
        std::string text = "the library lacks";
        for (const auto& name : missing) text += " " + name;
        // Thrown before the PNG is written, so an incomplete library yields no sheet.
        throw std::runtime_error(text);
    }
    cairo_surface_flush(sheet.get());
    if (cairo_surface_write_to_png(sheet.get(), output.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + output);
}

}  // namespace

// Exits with 2 for a wrong number of arguments and 1 when loading, reading the list, decoding or
// writing throws.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY.dll BITMAPS.txt OUTPUT.png\n", argv[0]);
        return 2;
    }
    try {
        const Library library(argv[1]);
        drawSheet(library, smallNames(argv[2]), argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contact_sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}
