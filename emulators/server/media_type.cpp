#include "media_type.h"

#include <algorithm>
#include <cctype>

#include "codec.h"

namespace ostrelle::service {

namespace {

constexpr std::string_view kFallback = "application/octet-stream";

// What the web client uploads (photos, HEIC converted to JPEG, phone videos, avatars and logos) and
// the other pictures and videos a browser shows. SVG is absent: it is a document that may carry script.
constexpr std::string_view kInlineTypes[] = {
    "image/avif", "image/bmp",    "image/gif", "image/jpeg",      "image/png", "image/vnd.microsoft.icon",
    "image/webp", "image/x-icon", "video/mp4", "video/quicktime", "video/ogg", "video/webm",
};

bool is_token(std::string_view text) {
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
    });
}

bool visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
    });
}

}  // namespace

std::string stored_content_type(std::string_view declared) {
    const std::string_view text = trim(declared);
    // A comma anywhere makes a list (or hides one in a parameter), whose last type is what a browser uses.
    if (!visible_ascii(text) || text.find(',') != std::string_view::npos) return std::string(kFallback);
    const std::size_t semicolon = text.find(';');
    std::string essence = to_lower(trim(text.substr(0, semicolon)));
    const std::size_t slash = essence.find('/');
    if (slash == std::string::npos || !is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1)))
        return std::string(kFallback);
    if (shown_inline(essence) || semicolon == std::string_view::npos) return essence;
    return essence + std::string(text.substr(semicolon));
}

bool shown_inline(std::string_view stored_type) {
    return std::find(std::begin(kInlineTypes), std::end(kInlineTypes), stored_type) != std::end(kInlineTypes);
}

}  // namespace ostrelle::service
