// The payload of every "audio_chunk" event, and the one clock every emitter stamps it with.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrelle {

inline constexpr const char* kAudioChunkEvent = "audio_chunk";
inline constexpr const char* kSourceMic = "mic";
inline constexpr const char* kSourceSystemAudio = "system_audio";

struct SystemAudioEvent {
    std::vector<std::uint8_t> chunk;  // one complete Ogg Vorbis file
    std::uint64_t timestamp = 0;      // milliseconds since the Unix epoch at emission
    std::string source;               // kSourceMic or kSourceSystemAudio

    // Exactly {"chunk":[...],"timestamp":N,"source":"..."}, with no blanks.
    std::string to_json() const;
};

// Whole milliseconds since the Unix epoch; a time before the epoch gives 0.
std::uint64_t unix_millis(std::chrono::system_clock::time_point time);
inline std::uint64_t unix_millis_now() { return unix_millis(std::chrono::system_clock::now()); }

// Appends text as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ostrelle
