/*
 * Pins the JSON text of the audio event and the millisecond clock that goes with it. Events are
 * built in memory and to_json is compared with complete literal strings, so key order, spacing and
 * escaping are all fixed. The clock tests pass chosen time points to unix_millis and check the
 * live clock against a lower bound.
 */
#include "audio_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ostrelle {
namespace {

TEST(SystemAudioEvent, SerialisesByteForByte) {
    struct Case {
        SystemAudioEvent event;
        std::string json;
    };
    // Bytes are written as decimal numbers in an array, and an empty chunk still gives []. The
    // last row needs the full unsigned 64-bit range for its timestamp and has a quote, a backslash
    // and a newline to escape in its source.
    const Case cases[] = {
        {{{79, 103, 103, 83, 0, 9, 10, 99, 100, 255}, 1734567890123, "mic"},
         R"({"chunk":[79,103,103,83,0,9,10,99,100,255],"timestamp":1734567890123,"source":"mic"})"},
        {{{}, 0, "system_audio"}, R"({"chunk":[],"timestamp":0,"source":"system_audio"})"},
        {{{7}, 18446744073709551615ull, "a\"b\\c\n"},
         R"({"chunk":[7],"timestamp":18446744073709551615,"source":"a\"b\\c\n"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.event.to_json(), c.json);
}

// The longest timestamp with nothing else to make room for it: the buffer is sized for the
// fixed text alone, so AddressSanitizer sees any write past it.
TEST(SystemAudioEvent, AnEmptyChunkWithTheLongestTimestampFits) {
    // The timestamp has 20 digits, the most a 64-bit value can need; the sources vary the length
    // of the text after it.
    for (const char* source : {"", "mic", "system_audio"}) {
        SystemAudioEvent event{{}, UINT64_MAX, source};
        EXPECT_EQ(event.to_json(),
                  std::string(R"({"chunk":[],"timestamp":18446744073709551615,"source":")") + source + "\"}");
    }
}

TEST(SystemAudioEvent, EveryByteValueRoundTrips) {
    SystemAudioEvent event;
    std::string expected = "{\"chunk\":[";
    // Covers numbers of one, two and three digits; the comma follows each value except 255, the
    // last.
    for (int i = 0; i < 256; ++i) {
        event.chunk.push_back(static_cast<std::uint8_t>(i));
        expected += std::to_string(i) + (i < 255 ? "," : "");
    }
    event.timestamp = 42;
    event.source = "mic";
    EXPECT_EQ(event.to_json(), expected + "],\"timestamp\":42,\"source\":\"mic\"}");
}

TEST(UnixMillis, CountsWholeMillisecondsAndClampsBeforeTheEpoch) {
    using namespace std::chrono;
    const system_clock::time_point epoch{};
    EXPECT_EQ(unix_millis(epoch), 0u);
    // 3 s and 999,999 µs are 3999.999 ms; the fraction is cut off, not rounded up to 4000.
    EXPECT_EQ(unix_millis(epoch + seconds(3) + microseconds(999'999)), 3999u);
    // The result is unsigned, so a time before the epoch must become 0 instead of wrapping to a
    // huge number.
    EXPECT_EQ(unix_millis(epoch - milliseconds(1)), 0u);
    EXPECT_EQ(unix_millis(epoch - hours(24 * 365)), 0u);
    EXPECT_GT(unix_millis_now(), 1'700'000'000'000u);
}

}  // namespace
}  // namespace ostrelle
