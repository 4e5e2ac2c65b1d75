// The search filter language ("filter_by"): clauses "field:=value", "field:!=value", "field:>n", "field:>=n",
// "field:<n", "field:<=n", "field:value", lists "field:=[a, b]", numeric ranges "field:[1..5]",
// back-quoted values, "&&", "||" and parentheses. Fields are dotted paths into nested documents; a path
// that crosses an array matches when any element matches. Pure; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace ostrelle::service {

enum class FilterOp { Match, Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual, Range };

struct FilterNode {
    enum class Kind { And, Or, Clause } kind = Kind::Clause;
    std::vector<std::shared_ptr<const FilterNode>> children;  // And / Or
    std::string field;                                        // Clause
    FilterOp op = FilterOp::Equal;
    std::vector<std::string> values;  // Range: pairs of low, high
};

using Filter = std::shared_ptr<const FilterNode>;  // null matches everything

// Limits of one filter text. Parsing and matching recurse once per parenthesis level, so the depth
// bounds the stack a request may use.
inline constexpr std::size_t kMaxFilterLength = 16 * 1024;
inline constexpr int kMaxFilterDepth = 32;

// Parses a filter text; an empty text gives a null filter. Errors name the offending position; a text
// longer or more deeply nested than the limits above is refused.
Result<Filter> parse_filter(std::string_view text);

// Both filters must hold; either may be null.
Filter filter_and(Filter left, Filter right);

bool filter_matches(const FilterNode* filter, const nlohmann::json& document);

// A filter value read as a number, the whole text or nothing.
std::optional<double> filter_number(std::string_view text);

// The ":" operator on a text: `wanted` occurs in `text` as a whole word, case-insensitively.
bool matches_word(std::string_view text, std::string_view wanted);

// Every leaf value reached by a dotted path, arrays flattened.
void values_at_path(const nlohmann::json& document, std::string_view path, std::vector<const nlohmann::json*>& out);

}  // namespace ostrelle::service
