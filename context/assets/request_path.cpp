#include "request_path.h"

#include <cstdint>

namespace ostrelle {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number of bytes a lead byte announces, or 0 when it cannot start a sequence.
int sequence_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The allowed range of the second byte narrows for some leads, to refuse overlong forms,
// surrogates and code points above U+10FFFF.
bool second_byte_ok(std::uint8_t lead, std::uint8_t next) {
    switch (lead) {
        case 0xE0: return next >= 0xA0 && next <= 0xBF;
        case 0xED: return next >= 0x80 && next <= 0x9F;
        case 0xF0: return next >= 0x90 && next <= 0xBF;
        case 0xF4: return next >= 0x80 && next <= 0x8F;
        default: return next >= 0x80 && next <= 0xBF;
    }
}

// How many bytes from `at` form a valid sequence, or, as a negative number, how many form the
// maximal invalid subpart to replace.
int valid_sequence_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    const int length = sequence_length(lead);
    if (length == 0) return -1;
    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return -i;
        const auto next = static_cast<std::uint8_t>(bytes[at + i]);
        const bool ok = i == 1 ? second_byte_ok(lead, next) : (next >= 0x80 && next <= 0xBF);
        if (!ok) return -i;
    }
    return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int length = valid_sequence_at(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append(k_replacement);
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

std::string percent_decode_lossy(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                raw.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    return utf8_lossy(raw);
}

std::string asset_name_for_request(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(request_path);
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

}  // namespace ostrelle
