/*
 * Decides whether a URL or a path matches a scope's patterns. Both kinds use the same recursive
 * glob matcher, with a flag for the path rules. Paths need two more steps first: variables in the
 * patterns are expanded to canonical folders, and the path itself is made canonical, so that both
 * sides are compared in the same form.
 */
#include "scope/scope.h"

#include <system_error>

namespace ostrelle::plugins {
namespace {

// Backtracking glob match. `star_crosses_slash` is the rule for a single '*'; "**" always crosses.
bool glob_match(std::string_view pattern, std::string_view text, bool path_rules) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // With URL rules a second star is simply matched as another single star, which gives the
        // same result.
        bool double_star = path_rules && pattern.size() > 1 && pattern[1] == '*';
        std::string_view rest = pattern.substr(double_star ? 2 : 1);
        bool crosses = double_star || !path_rules;
        // Tries the shortest stretch first, from nothing up to the whole remaining text.
        for (std::size_t taken = 0;; ++taken) {
            if (glob_match(rest, text.substr(taken), path_rules)) return true;
            if (taken == text.size()) return false;
            if (!crosses && text[taken] == '/') return false;
        }
    }
    if (text.empty() || pattern[0] != text[0]) return false;
    return glob_match(pattern.substr(1), text.substr(1), path_rules);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view text, bool path_rules) {
    for (const auto& pattern : patterns) {
        if (glob_match(pattern, text, path_rules)) return true;
    }
    return false;
}

// "$APPDATA/*" becomes "<canonical app data dir>/*". Unknown variables yield nothing.
bool expand(std::string_view pattern, const PathVariables& variables, std::string& expanded) {
    if (!pattern.starts_with('$')) {
        expanded = pattern;
        return true;
    }
    auto end = pattern.find('/');
    // Without a slash, `end` is npos and the whole pattern is the name.
    std::string_view name = pattern.substr(0, end);
    auto found = variables.find(name);
    if (found == variables.end()) return false;
    // Checked paths are canonical, so a folder reached through a link would not match unless its
    // root were resolved as well.
    auto root = canonical_path(found->second);
    if (!root) return false;
    expanded = root.value().string();
    if (end != std::string_view::npos) {
        if (expanded.ends_with('/')) expanded.pop_back();
        expanded += pattern.substr(end);
    }
    return true;
}

std::vector<std::string> expand_all(const std::vector<std::string>& patterns, const PathVariables& variables) {
    std::vector<std::string> out;
    for (const auto& pattern : patterns) {
        std::string expanded;
        if (expand(pattern, variables, expanded)) out.push_back(std::move(expanded));
    }
    return out;
}

}  // namespace

// Appends without removing duplicates, which do not change a match. Returns itself so a temporary
// default list can be extended in one expression.
PatternList& PatternList::merge(const PatternList& other) {
    allow.insert(allow.end(), other.allow.begin(), other.allow.end());
    deny.insert(deny.end(), other.deny.begin(), other.deny.end());
    return *this;
}

bool url_glob_matches(std::string_view pattern, std::string_view url) { return glob_match(pattern, url, false); }

// Deny wins over allow, and an empty allow list admits nothing.
bool url_in_scope(const PatternList& scope, std::string_view url) {
    return !any_matches(scope.deny, url, false) && any_matches(scope.allow, url, false);
}

bool path_glob_matches(std::string_view pattern, std::string_view path) { return glob_match(pattern, path, true); }

// Relative paths are refused because weakly_canonical would resolve them against the current
// folder. The path need not exist: the existing part has its links resolved and the rest is kept.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) {
        return make_error("the path \"" + path.string() + "\" is not absolute");
    }
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return make_error("cannot resolve \"" + path.string() + "\": " + error.message());
    // weakly_canonical leaves ".." in the part that does not exist yet; normalise that too.
    resolved = resolved.lexically_normal();
    std::string text = resolved.string();
    // "/data/app/" becomes "/data/app", so it matches a pattern for the folder itself; the size
    // test keeps "/" intact.
    if (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return std::filesystem::path(text);
}

// Resolves the path itself, so callers need not have done so; one that cannot be resolved is
// outside the scope.
bool path_in_scope(const PatternList& scope, const PathVariables& variables, const std::filesystem::path& path) {
    auto resolved = canonical_path(path);
    if (!resolved) return false;
    std::string text = resolved.value().string();
    return !any_matches(expand_all(scope.deny, variables), text, true) &&
           any_matches(expand_all(scope.allow, variables), text, true);
}

}  // namespace ostrelle::plugins
