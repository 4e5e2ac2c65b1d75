// Semantic versions ("1.0.5", "2.0.0-beta.1+build.5"): the program's own version and those a release
// feed offers are read and ordered here, so both sides agree on what "newer" means. Pure functions;
// any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // dot-separated identifiers, e.g. "beta.1"; empty for a release
    std::string build;        // ignored for precedence
};

// Strict grammar: three numbers without leading zeros, identifiers of [0-9A-Za-z-], no empty ones,
// and no leading zero in a numeric pre-release identifier.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: numeric core, then a release above any pre-release, then identifier by identifier
// (numbers numerically and below words, words in ASCII order, a shorter list first). Build is ignored.
std::strong_ordering compare_semantic_versions(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace ostrelle
