/*
 * Turns version text into a Version and orders two of them. Parsing cuts the build off first, then
 * the pre-release, and what remains must be the three core numbers; text that breaks the grammar
 * gives an error. Comparison relies on parsing having refused leading zeros in numeric pre-release
 * identifiers, so a Version filled by hand must keep that rule too.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace ostrelle::plugins {
namespace {

bool is_numeric(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Numbers have no leading zero, as the version grammar requires.
bool parse_number(std::string_view text, std::uint64_t& out) {
    if (!is_numeric(text) || (text.size() > 1 && text[0] == '0')) return false;
    // A number too large for 64 bits makes from_chars report an error, so it is refused rather
    // than wrapped.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        // Empty parts are kept, so "a..b" gives "a", "", "b" and empty text gives one empty part,
        // which callers then refuse. For the last part the count is huge, and substr clamps it to
        // the end.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::strong_ordering compare_identifier(const std::string& left, const std::string& right) {
    bool left_numeric = is_numeric(left);
    bool right_numeric = is_numeric(right);
    if (left_numeric && right_numeric) {
        // Without leading zeros the longer number is the larger: "9" is below "10". Digits are
        // never converted, so length has no limit.
        if (left.size() != right.size()) return left.size() <=> right.size();
        return left.compare(right) <=> 0;
    }
    if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    auto invalid = [&] { return make_error("invalid version \"" + std::string(text) + "\""); };
    std::string_view rest = text;
    if (rest.starts_with('v')) rest.remove_prefix(1);
    Version version;
    // The build goes first because it may hold hyphens: in "1.0.0+a-b" the dash must not start a
    // pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = rest.substr(plus + 1);
        for (auto part : split(version.build, '.')) {
            if (!is_identifier(part)) return invalid();
        }
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            // "0" and "01a" pass but "01" does not; build identifiers have no such rule.
            if (!is_identifier(part) || (is_numeric(part) && part.size() > 1 && part[0] == '0')) return invalid();
            version.pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
        !parse_number(core[2], version.patch)) {
        return invalid();
    }
    return version;
}

std::strong_ordering compare_versions(const Version& left, const Version& right) {
    if (auto order = left.major <=> right.major; order != 0) return order;
    if (auto order = left.minor <=> right.minor; order != 0) return order;
    if (auto order = left.patch <=> right.patch; order != 0) return order;
    if (left.pre_release.empty() || right.pre_release.empty()) {
        // One list is empty here, so equal sizes mean both are releases.
        return right.pre_release.size() == left.pre_release.size() ? std::strong_ordering::equal
               : left.pre_release.empty()                          ? std::strong_ordering::greater
                                                                   : std::strong_ordering::less;
    }
    std::size_t shared = std::min(left.pre_release.size(), right.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifier(left.pre_release[i], right.pre_release[i]); order != 0) return order;
    }
    // For "beta" and "beta.1" the shared identifier ties, and 1 against 2 gives less.
    return left.pre_release.size() <=> right.pre_release.size();
}

}  // namespace ostrelle::plugins
