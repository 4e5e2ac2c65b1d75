// Build step: decodes a 32 x 32 PNG into 4,096 RGBA bytes and writes them as a C++ array.
//
// Usage: ostrelle_icon_embed INPUT.png OUTPUT.cpp. Any other size or a broken file fails the build.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Must equal kWindowIconSide, because the generated array is declared with kWindowIconBytes
// elements.
constexpr png_uint_32 kSide = 32;

bool decode(const char* path, std::vector<unsigned char>& rgba) {
    png_image image{};
    // libpng's simplified API needs a zeroed struct with the version set before the first read
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "icon_embed: cannot read %s: %s\n", path, image.message);
        return false;
    }
    if (image.width != kSide || image.height != kSide) {
        std::fprintf(stderr, "icon_embed: %s is %ux%u, expected 32x32\n", path, image.width, image.height);
        // A successful begin leaves read state allocated, which this early return must release;
        // the finish call below releases it itself.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // The size macro depends on the format, so the format is set first: 32 x 32 x 4 = 4,096 bytes.
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "icon_embed: cannot decode %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_embed INPUT.png OUTPUT.cpp\n");
        return 2;
    }
    std::vector<unsigned char> rgba;
    if (!decode(argv[1], rgba)) return 1;
    std::ofstream out(argv[2]);
    out << "// Generated from icons/32x32.png at build time.\n#include \"config/config.h\"\n\n"
        << "namespace ostrelle::config {\nconst std::array<std::uint8_t, kWindowIconBytes> kWindowIconRgba = {";
    // The cast makes the stream print numbers instead of characters. Sixteen values, or four
    // pixels, go on each line.
    for (size_t i = 0; i < rgba.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << unsigned(rgba[i]) << ",";
    out << "\n};\n}  // namespace ostrelle::config\n";
    return out ? 0 : 1;
}
