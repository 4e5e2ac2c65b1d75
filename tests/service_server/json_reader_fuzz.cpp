// libFuzzer target for the server's JSON reader: whatever the text, reading it must not crash; the
// depth scan must refuse every text the parser would take past the limit, and accept every valid text
// within it; and an accepted value must write and read back as itself.
// Input: the JSON text, as a request body brings it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "chat_message.h"
#include "json_reader.h"

namespace {

using nlohmann::json;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "the JSON reader broke its contract: %s\n", what);
    std::abort();
}

struct ParserDepth {
    std::size_t deepest = 0;  // arrays and objects open at once, as the parser itself counts them
    bool complete = false;    // the whole text is one valid JSON value
};

// The parser's own count, from its callback; the parser keeps its own stack, so a short text is safe.
ParserDepth parser_depth(std::string_view text) {
    ParserDepth depth;
    const json::parser_callback_t track = [&](int level, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            depth.deepest = std::max(depth.deepest, static_cast<std::size_t>(level) + 1);
        return true;
    };
    // The parser ends a text at a raw NUL; the reader refuses such a text as not JSON.
    depth.complete = text.find('\0') == std::string_view::npos && !json::parse(text, track, false).is_discarded();
    return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrelle::service;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool too_deep = nests_too_deep(text);
    const ParserDepth parsed = parser_depth(text);
    if (parsed.deepest > kMaxJsonDepth) require(too_deep, "a text the parser takes past the limit is refused");
    if (parsed.complete) require(too_deep == (parsed.deepest > kMaxJsonDepth), "a valid text is judged by its depth");

    const auto read = read_json(text);
    require(read.ok() == !too_deep, "read_json refuses exactly what the scan refuses");
    if (read) require(read.value().is_discarded() == !parsed.complete, "read_json takes exactly the valid texts");
    if (!read || read.value().is_discarded()) return 0;
    const json& value = read.value();
    const auto again = read_json(value.dump());
    // Compared as written: a number too large for a double reads as infinity, which is written as null.
    require(again && again.value().dump() == value.dump(), "an accepted value writes and reads back as itself");
    // Message content of any shape reads as some text, never a failure.
    (void)text_of(value);
    if (value.is_object() && value.contains("content")) (void)text_of(value["content"]);
    return 0;
}
