// The one way the server reads JSON it did not write itself: request bodies, JSON texts carried inside
// them, search key parameters and token claims. The library's dump, copies and comparisons recurse
// over a value, and so do our own walks, so a small body nested deep enough exhausts a server thread's
// stack. A text that nests past `kMaxJsonDepth` is therefore refused on one scan of its raw bytes,
// before the parser or anything else walks it. Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle::service {

// Arrays and objects open at once; a rich-text note with lists nested thirty deep stays within it.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Whether `text` opens more than `kMaxJsonDepth` arrays and objects at once. Brackets inside strings do
// not count. Up to a text's first syntax error this is the depth the parser reaches.
bool nests_too_deep(std::string_view text);

// The error when `text` nests too deep, naming what it is ("The request body"); otherwise the parsed
// value, discarded (`is_discarded()`) when `text` is not JSON (a raw NUL byte anywhere included), as
// `json::parse` without exceptions gives it, so each caller keeps its own answer to a malformed text.
Result<nlohmann::json> read_json(std::string_view text, std::string_view what = "The request body");

}  // namespace ostrelle::service
