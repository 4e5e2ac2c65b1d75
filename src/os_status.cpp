#include "os_status.h"

#include <cstdint>

namespace ostrelle {

std::string render_status(tap::OsStatus status) {
    const auto bits = static_cast<std::uint32_t>(status);
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(bits >> shift);
        code += (byte >= 32 && byte <= 126) ? static_cast<char>(byte) : '.';
    }
    const std::string raw = std::to_string(status);
    return "os::Error { raw: " + raw + ", fcc: \"" + code + "\", help: \"" + kStatusLookupPage + "?search=" + raw +
           "\" }";
}

}  // namespace ostrelle
