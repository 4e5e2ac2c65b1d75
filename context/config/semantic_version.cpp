/*
 * Parses version text strictly and orders two parsed versions. The parser peels off the build
 * part, then the pre-release, and splits what is left into three numbers. The comparison relies on
 * that validation: it splits the pre-release again and assumes numeric identifiers without leading
 * zeros.
 */
#include "config/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ostrelle {
namespace {

// Empty text is not numeric, and only ASCII digits count, whatever the locale.
bool is_numeric(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool has_leading_zero(std::string_view number) { return number.size() > 1 && number[0] == '0'; }

bool parse_number(std::string_view text, std::uint64_t& out) {
    // The digit check keeps out signs and empty text. A value past 64 bits, such as
    // 18446744073709551616, then fails in from_chars.
    if (!is_numeric(text) || has_leading_zero(text)) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Returns views into the text, which must outlive them. Empty pieces are kept, so "a..b" gives
// "a", "" and "b", and empty text gives one empty piece; the validators rely on this to reject
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool valid_pre_release(std::string_view text) {
    auto parts = split(text, '.');
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
        // "beta.0" and "01a" pass; "beta.01" does not.
        return is_identifier(part) && !(is_numeric(part) && has_leading_zero(part));
    });
}

bool valid_build(std::string_view text) {
    auto parts = split(text, '.');
    // Leading zeros are allowed here, so "001" is a valid build.
    return std::all_of(parts.begin(), parts.end(), is_identifier);
}

std::strong_ordering compare_identifier(std::string_view left, std::string_view right) {
    bool left_numeric = is_numeric(left);
    bool right_numeric = is_numeric(right);
    if (left_numeric && right_numeric) {
        // Without leading zeros, the longer number is the larger one; this holds past 64 bits too.
        if (left.size() != right.size()) return left.size() <=> right.size();
        // At equal length, text order is also numeric order.
        return left.compare(right) <=> 0;
    }
    if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return make_error("invalid version \"" + std::string(text) + "\""); };
    SemanticVersion version;
    std::string_view rest = text;
    // The build goes first because it may itself contain a dash: "1.0.0+a-b" has no pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        if (!valid_build(rest.substr(plus + 1))) return invalid();
        version.build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates; in "1.0.0-x-y" the pre-release is "x-y".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        if (!valid_pre_release(rest.substr(dash + 1))) return invalid();
        version.pre_release = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    // The count is tested first, so the indexing stays in range.
    if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
        !parse_number(core[2], version.patch)) {
        return invalid();
    }
    return version;
}

std::strong_ordering compare_semantic_versions(const SemanticVersion& left, const SemanticVersion& right) {
    if (auto order = left.major <=> right.major; order != 0) return order;
    if (auto order = left.minor <=> right.minor; order != 0) return order;
    if (auto order = left.patch <=> right.patch; order != 0) return order;
    // Reached only with equal cores. Two releases are equal, and "1.0.0" ranks above "1.0.0-beta".
    if (left.pre_release.empty() || right.pre_release.empty()) {
        return right.pre_release.empty() == left.pre_release.empty() ? std::strong_ordering::equal
               : left.pre_release.empty()                            ? std::strong_ordering::greater
                                                                     : std::strong_ordering::less;
    }
    auto left_parts = split(left.pre_release, '.');
    auto right_parts = split(right.pre_release, '.');
    std::size_t shared = std::min(left_parts.size(), right_parts.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifier(left_parts[i], right_parts[i]); order != 0) return order;
    }
    // All shared identifiers are equal here, so "alpha" comes before "alpha.1".
    return left_parts.size() <=> right_parts.size();
}

}  // namespace ostrelle
