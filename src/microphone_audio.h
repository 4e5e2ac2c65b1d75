// The microphone half of a recording: device list, one input stream, and its segmentation.
//
// Threads: an AudioRecorder is used by the recording commands only, one at a time (they hold
// its mutex). Each stream's callbacks run on the audio input layer's threads with a
// StreamCallbackState of their own; they share nothing with the recorder and take no lock.
// Segments are encoded and emitted as "audio_chunk" events on the audio thread itself.
// Errors: audio-layer failures come back with the layer's own text; the recorder's own texts
// are "Failed to find input device" and "Unsupported sample format".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "app_handle.h"
#include "audio_input/audio_input.h"
#include "base/result.h"
#include "chunk_encoder.h"
#include "silence.h"

namespace ostrelle {

inline constexpr const char* kMicrophoneLogTarget = "Ostrelle::microphone_audio";
inline constexpr const char* kSystemAudioDeviceName = "System Audio";
inline constexpr const char* kSystemAudioDeviceId = "system:default";

// One entry of the device picker. A microphone's id is its name; devices have no other identity.
struct AudioDevice {
    std::string name;
    std::string id;
    bool is_input = false;
};

// The device list as a JSON array of {"name":"...","id":"...","is_input":true}, keys in that order.
nlohmann::ordered_json device_list_json(const std::vector<AudioDevice>& devices);

// The same list as text; a byte that is not UTF-8 shows as U+FFFD.
std::string to_json(const std::vector<AudioDevice>& devices);

// Sample conversion to float, one overload per stream format.
inline float to_float_sample(std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; }
inline float to_float_sample(std::uint16_t sample) { return (static_cast<float>(sample) - 32768.0f) / 32768.0f; }
inline float to_float_sample(float sample) { return sample; }

// The state of one stream's data callback: it buffers samples, ends segments after a pause,
// on a full buffer or after 3 s, and encodes and emits every segment worth sending.
// Audio thread only: the data callback owns it.
class StreamCallbackState {
public:
    using Clock = std::chrono::steady_clock;

    StreamCallbackState(std::shared_ptr<AppHandle> app_handle, std::uint64_t sample_rate, std::uint16_t channels,
                        Clock::time_point created);

    // One block of interleaved samples, already converted, received at `now`.
    void on_block(std::vector<float> block, Clock::time_point now);

    // Sample counts (all channels), from the sample rate in single precision.
    std::uint64_t pause_length() const { return m_pause_length; }
    std::uint64_t segment_maximum() const { return m_segment_maximum; }
    std::size_t buffered() const { return m_buffer.size(); }

private:
    bool segment_ends(std::uint64_t elapsed_seconds) const;
    void end_segment(Clock::time_point now);
    void encode_and_emit();

    std::shared_ptr<AppHandle> m_app_handle;
    std::vector<float> m_buffer;
    Clock::time_point m_last_emit;
    std::uint64_t m_sample_rate;
    PauseTracker m_pauses;
    std::uint16_t m_channels;
    std::uint64_t m_pause_length;
    std::uint64_t m_segment_maximum;
};

class AudioRecorder {
public:
    using HostFactory = std::function<Result<std::shared_ptr<audio_input::Host>>()>;

    // Idle: no stream. The host factory is the audio layer's default unless a test scripts one.
    explicit AudioRecorder(std::shared_ptr<AppHandle> app_handle, HostFactory host_factory = audio_input::default_host);

    // Every input device, then the system-audio entry; or the enumeration's failure.
    static Result<std::vector<AudioDevice>> list_input_devices(
        const HostFactory& host_factory = audio_input::default_host);

    // Opens the first input device named exactly `device_name` and starts capturing. A running
    // stream is stopped first; any later failure leaves the recorder idle.
    Result<void> start_recording(const std::string& device_name);

    // Pauses and releases the stream, if any. Always ends idle; a failed pause is returned.
    Result<void> stop_recording();

    // The one encoder (chunk_encoder.h), under the name the microphone callback calls it by.
    static constexpr auto& compress_to_ogg = ostrelle::compress_to_ogg;

    bool is_recording() const { return m_stream != nullptr; }

private:
    Result<std::shared_ptr<audio_input::Device>> find_input_device(const std::string& device_name) const;
    Result<std::shared_ptr<audio_input::Stream>> open_stream(audio_input::Device& device);
    Result<std::shared_ptr<audio_input::Stream>> build_stream(audio_input::Device& device,
                                                              const audio_input::StreamConfig& config,
                                                              audio_input::SampleFormat format);

    std::shared_ptr<AppHandle> m_app_handle;
    std::shared_ptr<audio_input::Stream> m_stream;  // releasing the last reference closes the device
    HostFactory m_host_factory;
};

}  // namespace ostrelle
