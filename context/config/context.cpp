/*
 * Splits URLs into scheme, host, port and path, and assembles the application context from the
 * configuration's constants. The constants are parsed first, so a bad one ends the build before
 * any context is filled. The permission table and the icon are only pointed at, so both must
 * outlive the context.
 */
#include "config/context.h"

#include <cctype>
#include <charconv>

namespace ostrelle {
namespace {

// Accepts "0" and "3000" but not "", "080", "+80" or "80x": the digits must use up the whole text.
bool parse_port_digits(std::string_view text, std::uint64_t& out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::string Url::origin() const {
    std::string out = scheme + "://" + host;
    // A port of -1 is left out, while an explicit one stays, even if it equals the scheme's
    // default.
    if (port >= 0) out += ":" + std::to_string(port);
    return out;
}

Result<Url> parse_url(std::string_view text) {
    auto fail = [&] { return make_error("invalid URL \"" + std::string(text) + "\""); };
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return fail();
    Url url;
    url.scheme = std::string(text.substr(0, scheme_end));
    for (char c : url.scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return fail();
    }
    auto rest = text.substr(scheme_end + 3);
    auto path_at = rest.find_first_of("/?#");
    // Without a path, path_at is npos and the authority is all of the rest.
    auto authority = rest.substr(0, path_at);
    url.path = path_at == std::string_view::npos ? "/" : std::string(rest.substr(path_at));
    auto colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        std::uint64_t port = 0;
        // The range check comes before the narrowing to int.
        if (!parse_port_digits(authority.substr(colon + 1), port) || port > 65535) return fail();
        url.port = static_cast<int>(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return fail();
    url.host = std::string(authority);
    return url;
}

Result<AppContext> build_context(AssetServer assets) {
    auto version = TRY(parse_semantic_version(config::kVersion));
    auto dev_url = TRY(parse_url(config::kDevUrl));
    auto pattern = TRY(WindowPattern::parse(config::kMainWindow.label));
    AppContext context;
    context.version = std::move(version);
    context.dev_url = std::move(dev_url);
    context.window_pattern = std::move(pattern);
    context.permissions = &permission_table();
    context.assets = std::move(assets);
    context.icon_rgba = &config::kWindowIconRgba;
    return context;
}

}  // namespace ostrelle
