#include "audio_event.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

namespace ostrelle {
namespace {

// "0," through "255,", so a byte costs one table read and a short copy.
struct ByteText {
    std::array<char, 4> text;
    std::uint8_t length;
};

constexpr std::array<ByteText, 256> make_byte_table() {
    std::array<ByteText, 256> table{};
    for (int value = 0; value < 256; ++value) {
        ByteText entry{};
        int length = 0;
        if (value >= 100) entry.text[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10) entry.text[length++] = static_cast<char>('0' + value / 10 % 10);
        entry.text[length++] = static_cast<char>('0' + value % 10);
        entry.text[length++] = ',';
        entry.length = static_cast<std::uint8_t>(length);
        table[value] = entry;
    }
    return table;
}

constexpr auto kByteTable = make_byte_table();

// The text around the bytes that is written before the source, and the longest timestamp.
constexpr std::string_view kChunkOpen = "{\"chunk\":[";
constexpr std::string_view kTimestampKey = "],\"timestamp\":";
constexpr std::string_view kSourceKey = ",\"source\":";
constexpr std::size_t kTimestampDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[7];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string SystemAudioEvent::to_json() const {
    std::string out;
    // At most four characters a byte, and room for the longest timestamp; the source is appended.
    out.resize(kChunkOpen.size() + chunk.size() * 4 + kTimestampKey.size() + kTimestampDigits + kSourceKey.size());
    char* cursor = out.data();
    auto put = [&cursor](std::string_view text) {
        for (char c : text) *cursor++ = c;
    };
    put(kChunkOpen);
    for (std::uint8_t byte : chunk) {
        const ByteText& entry = kByteTable[byte];
        // Copy all four bytes; only `length` of them advance the cursor.
        std::copy(entry.text.begin(), entry.text.end(), cursor);
        cursor += entry.length;
    }
    if (!chunk.empty()) --cursor;  // the last comma
    put(kTimestampKey);
    cursor = std::to_chars(cursor, cursor + kTimestampDigits, timestamp).ptr;
    put(kSourceKey);
    out.resize(static_cast<std::size_t>(cursor - out.data()));
    append_json_string(out, source);
    out.push_back('}');
    return out;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
    auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace ostrelle
