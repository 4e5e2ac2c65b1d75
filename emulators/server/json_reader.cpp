#include "json_reader.h"

namespace ostrelle::service {

bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return true;
                break;
            case ']':
            case '}':
                // An unmatched closer is a syntax error the parser stops at; it never lowers the count below zero.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

Result<nlohmann::json> read_json(std::string_view text, std::string_view what) {
    if (nests_too_deep(text)) {
        return make_error(std::string(what) + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    // The parser takes a raw NUL as the end of input and would accept the text before it, so
    // "1\0{...}" read as 1. JSON has no raw NUL anywhere (a string writes it \u0000).
    if (text.find('\0') != std::string_view::npos) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace ostrelle::service
