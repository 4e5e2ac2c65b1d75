/*
 * Picks a MIME type for a file from its content and, failing that, from its path. The content
 * check walks a table of fixed leading bytes, then tries two container formats whose type is named
 * further in. The suffix table is used when no check matches, or at once for a path ending in
 * ".svg", and an unknown suffix still yields a type. The returned views refer to string literals,
 * so they outlive the bytes and path passed in.
 */
#include "content_type.h"

#include <array>
#include <cstring>

namespace ostrelle {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The length test comes first, so a short file is a mismatch and memcmp never reads past its end:
// "WEBP" at offset 8 needs 12 bytes.
bool has_at(Bytes bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// A signature: `magic` at `offset`. Checked in order, so the more specific forms come first.
struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
};

using namespace std::string_view_literals;

// The sv suffix keeps zero bytes that belong to a magic: "II*\0"sv has length 4, while a view made
// from the plain literal would stop at 3. The xz magic is split into two literals because a hex
// escape takes in every hex digit that follows, so the 7 would join \xFD.
constexpr std::array k_signatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "II*\0"sv, "image/tiff"sv},
    Signature{0, "MM\0*"sv, "image/tiff"sv},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\3\4"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"sv},
    Signature{0, "BZh"sv, "application/x-bzip2"sv},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"sv},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"sv},
    Signature{0, "\0asm"sv, "application/wasm"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"sv},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"sv},
};

// RIFF containers name their form at byte 8.
std::optional<std::string_view> sniff_riff(Bytes bytes) {
    if (!has_at(bytes, 0, "RIFF")) return std::nullopt;
    if (has_at(bytes, 8, "WEBP")) return "image/webp";
    if (has_at(bytes, 8, "WAVE")) return "audio/wav";
    if (has_at(bytes, 8, "AVI ")) return "video/x-msvideo";
    return std::nullopt;
}

// ISO base media files carry "ftyp" and a major brand at bytes 4 to 12.
std::optional<std::string_view> sniff_iso_media(Bytes bytes) {
    // "ftyp" ends at byte 8, so the size test makes sure the four-byte brand is there too.
    if (!has_at(bytes, 4, "ftyp") || bytes.size() < 12) return std::nullopt;
    // Brands are padded to four characters, so the trailing spaces are part of the match.
    if (has_at(bytes, 8, "qt  ")) return "video/quicktime";
    if (has_at(bytes, 8, "avif")) return "image/avif";
    if (has_at(bytes, 8, "heic")) return "image/heic";
    if (has_at(bytes, 8, "M4A ")) return "audio/mp4";
    // Any other brand, such as "isom", counts as MP4 video.
    return "video/mp4";
}

struct SuffixType {
    std::string_view suffix;
    std::string_view type;
};

// Written without the dot and compared whole and case-sensitively, so "json" cannot catch "jsonld"
// and the order of entries does not matter; "JS" matches nothing here.
constexpr std::array k_suffixes{
    SuffixType{"js", "text/javascript"},
    SuffixType{"mjs", "text/javascript"},
    SuffixType{"css", "text/css"},
    SuffixType{"less", "text/css"},
    SuffixType{"sass", "text/css"},
    SuffixType{"styl", "text/css"},
    SuffixType{"html", "text/html"},
    SuffixType{"json", "application/json"},
    SuffixType{"jsonld", "application/ld+json"},
    SuffixType{"svg", "image/svg+xml"},
    SuffixType{"ico", "image/vnd.microsoft.icon"},
    SuffixType{"txt", "text/plain"},
    SuffixType{"csv", "text/csv"},
    SuffixType{"mp4", "video/mp4"},
    SuffixType{"rtf", "application/rtf"},
    SuffixType{"bin", "application/octet-stream"},
};

}  // namespace

std::optional<std::string_view> sniff_content_type(Bytes bytes) {
    for (const Signature& signature : k_signatures) {
        if (has_at(bytes, signature.offset, signature.magic)) return signature.type;
    }
    if (auto riff = sniff_riff(bytes)) return riff;
    return sniff_iso_media(bytes);
}

std::string_view content_type_for_suffix(std::string_view path) {
    // The last dot counts: "/app.min.js" gives "js".
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return "text/html";
    const std::string_view suffix = path.substr(dot + 1);
    for (const SuffixType& entry : k_suffixes) {
        if (entry.suffix == suffix) return entry.type;
    }
    return "text/html";
}

std::string_view content_type_for(std::string_view path, Bytes bytes) {
    // For ".svg" the bytes are not looked at, and the suffix table gives "image/svg+xml".
    if (!path.ends_with(".svg")) {
        // No signature names "text/plain", but the rule lets only a more telling type win.
        if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
    }
    return content_type_for_suffix(path);
}

}  // namespace ostrelle
