// render_bitmap SOURCE.svg SIZE OUTPUT.bmp
// Renders one toolbar picture for the resource compiler. The output is
// written under a temporary name and renamed, so a failed run leaves none.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "svg_bitmap.h"

// Exits with 2 for a wrong number of arguments, 1 for any failure after that and 0 on success.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.svg 16|32 OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const std::string source = argv[1];
    const std::string sizeText = argv[2];
    const std::filesystem::path output = argv[3];
    try {
        // The size is compared as text, so "016" or "32px" is refused and the std::stoi below
        // cannot fail.
        if (sizeText != "16" && sizeText != "32") throw std::runtime_error("size must be 16 or 32");
        std::ifstream in(source, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open the file");
        const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The whole bitmap is made in memory before any file is opened, so a source that cannot be
        // drawn leaves the disk untouched.
        const auto bitmap = icons::renderBitmapFile(svg, std::stoi(sizeText));

        std::filesystem::path temporary = output;
        // Appended to the full name: a.bmp is written as a.bmp.part in the same directory, which
        // keeps the rename within one file system.
        temporary += ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bitmap.data()),
                      static_cast<std::streamsize>(bitmap.size()));
            // Flushing brings out a write error while it can still stop the rename. The end of
            // this block then closes the file before it is renamed.
            if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
        }
        std::filesystem::rename(temporary, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), e.what());
        return 1;
    }
    return 0;
}
