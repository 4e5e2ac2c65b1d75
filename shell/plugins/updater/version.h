// Semantic versions as the release feed writes them ("1.0.6", "2.0.0-beta.1+build.5") and their
// precedence. Pure functions; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::plugins {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
    std::string build;                     // ignored for precedence
};

// Accepts an optional leading "v" as release feeds often carry it.
Result<Version> parse_version(std::string_view text);

// Precedence: numeric core, then a release above any pre-release, then identifier by identifier
// (numbers numerically and below words, words in ASCII order, a shorter list first). Build is ignored.
std::strong_ordering compare_versions(const Version& left, const Version& right);

}  // namespace ostrelle::plugins
