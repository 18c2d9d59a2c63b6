/*
 * Turns SVG text into the bytes of a Windows bitmap file, entirely in memory. librsvg parses the
 * document and draws it through cairo onto a grey RGB24 surface; the headers are then written
 * field by field and the surface's pixels copied behind them, last row first. The order matters:
 * drawing has to be finished and flushed before the pixels are read directly. Library objects are
 * held in owning pointers, so each failure can throw from where it is found without leaking them.
 */
#include "svg_bitmap.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace icons {
namespace {

// std::unique_ptr calls its deleter for non-null pointers only, so none of these four has to check
// for null.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// Takes ownership of `raw`, which may be null; then `what` is the whole message. The exception
// copies the text before unwinding frees the error.
[[noreturn]] void fail(const std::string& what, GError* raw) {
    const ErrorPtr error(raw);
    throw std::runtime_error(error ? what + ": " + error->message : what);
}

// Writes the low 16 bits, low byte first as the bitmap format wants on any machine: 24 becomes 18
// 00 in hex. Higher bits are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so the total is little-endian too: 54 becomes 36 00 00 00 in hex.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> renderBitmapFile(std::string_view svg, int size) {
    if (size != 16 && size != 32) throw std::runtime_error("size must be 16 or 32");

    // GLib expects an error pointer to be null when it is passed in. It is still null at the
    // drawing call, because a failure here ends in a throw.
    GError* raw = nullptr;
    const HandlePtr handle(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(svg.data()), svg.size(), &raw));
    if (!handle) fail("cannot read the SVG document", raw);

    // The picture is drawn for one size: its viewBox must be exactly that
    // square, so a source drawn for the other size is caught here.
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr,
                                         &hasViewBox, &viewBox);
    if (!hasViewBox || viewBox.x != 0 || viewBox.y != 0 || viewBox.width != size ||
        viewBox.height != size)
        throw std::runtime_error("the viewBox is not 0 0 " + std::to_string(size) + " " +
                                 std::to_string(size));

    const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create the drawing surface");
    {
        // The context lives only in this block, so it has let go of the surface before the pixels
        // are read.
        const CairoPtr cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), kBackground / 255.0, kBackground / 255.0,
                             kBackground / 255.0);
        cairo_paint(cr.get());
        // The viewport equals the viewBox checked above, so one SVG unit falls on exactly one
        // pixel.
        const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &raw))
            fail("cannot draw the SVG document", raw);
        // A cairo context keeps its first error and ignores later calls, so this one check also
        // covers the colour and the paint above.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(cairo_status_to_string(cairo_status(cr.get())));
    }
    // cairo requires a flush before the pixel memory is accessed directly, as drawing may still be
    // pending.
    cairo_surface_flush(surface.get());

    const auto side = static_cast<std::uint32_t>(size);
    const std::uint32_t rowBytes = side * 3;  // 48 or 96: a multiple of four, so no padding
    // 48 x 16 = 768 bytes for the small picture, 96 x 32 = 3072 for the large one.
    const std::uint32_t pixelBytes = rowBytes * side;
    constexpr std::uint32_t kFileHeader = 14;
    constexpr std::uint32_t kInfoHeader = 40;

    std::vector<std::uint8_t> out;
    out.reserve(kFileHeader + kInfoHeader + pixelBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    // Size of the whole file: 14 + 40 + 768 = 822 bytes, or 3126 for the large picture.
    put32(out, kFileHeader + kInfoHeader + pixelBytes);
    // Two reserved 16-bit fields, written as one zero.
    put32(out, 0);
    // Offset of the pixels from the start of the file: 54, directly behind both headers.
    put32(out, kFileHeader + kInfoHeader);
    // BITMAPINFOHEADER
    put32(out, kInfoHeader);
    put32(out, side);        // width
    put32(out, side);        // height, positive: rows bottom-up
    put16(out, 1);           // planes
    put16(out, 24);          // bits per pixel
    put32(out, 0);           // BI_RGB
    put32(out, pixelBytes);  // size of the pixel data
    put32(out, 0);           // horizontal resolution
    put32(out, 0);           // vertical resolution
    put32(out, 0);           // colours used
    put32(out, 0);           // important colours

    // RGB24 pixels are native 32-bit words 0x00RRGGBB, top row first.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // cairo chooses the row length and may pad it, so rows are found by the stride and not by size
    // x 4.
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    // The surface starts with the top row and the file with the bottom one, hence the countdown.
    for (int y = size - 1; y >= 0; --y) {
        const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < size; ++x) {
            std::uint32_t p = 0;
            // The word is copied out whole and split by shifts, so the byte order of the machine
            // does not matter. A background pixel, 0x00C0C0C0, gives C0 C0 C0; the unused top byte
            // is dropped.
            std::memcpy(&p, row + static_cast<std::size_t>(x) * sizeof p, sizeof p);
            out.push_back(static_cast<std::uint8_t>(p));        // blue
            out.push_back(static_cast<std::uint8_t>(p >> 8));   // green
            out.push_back(static_cast<std::uint8_t>(p >> 16));  // red
        }
    }
    return out;
}

}  // namespace icons
