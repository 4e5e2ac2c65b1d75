// Scope checks for plugin arguments: a value is allowed when it matches an allow pattern and no deny
// pattern. Patterns come from the permission table (command scopes joined with the plugin's global scope).
//
// Pure functions over their arguments; any thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::plugins {

struct PatternList {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    // Both lists of `other` appended; how a command scope and a global scope combine.
    PatternList& merge(const PatternList& other);
};

// URL patterns: '*' matches any run of characters, everything else matches itself exactly.
bool url_glob_matches(std::string_view pattern, std::string_view url);
bool url_in_scope(const PatternList& scope, std::string_view url);

// Path patterns after variable expansion: '*' matches within one path segment, '**' across segments.
bool path_glob_matches(std::string_view pattern, std::string_view path);

// Variables such as "$APPDATA" mapped to directories. A pattern naming an unknown variable matches nothing.
using PathVariables = std::map<std::string, std::filesystem::path, std::less<>>;

// The absolute, lexically normal form of `path` with every symbolic link of its existing part resolved,
// so neither ".." nor a link can leave a directory that the check accepted. Relative paths are refused.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Checks the canonical form of `path` against patterns whose variables are canonicalised the same way.
bool path_in_scope(const PatternList& scope, const PathVariables& variables, const std::filesystem::path& path);

}  // namespace ostrelle::plugins
