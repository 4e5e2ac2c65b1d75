// Our audio input layer: hosts, their input devices, and input streams with callbacks.
//
// Feature code includes only this header; default_host() picks the platform's backend.
// Ownership: a Host hands out shared Devices; a Device builds Streams that own their
// callbacks. Destroying a Stream stops it and releases the device; once the destructor
// returns, no callback of that stream runs any more.
// Threads: Host, Device and Stream methods are called from one command thread at a time.
// The data callback runs on the backend's audio thread, one call at a time; the error
// callback runs on a backend thread, never two calls at once.
// Errors: every failure carries the backend library's own message text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace ostrelle::audio_input {

enum class SampleFormat { I8, U8, I16, U16, I24, I32, F32, F64 };

std::string_view to_string(SampleFormat format);

struct BufferSizeRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
};

// One format a device can deliver. A default configuration has min == max sample rate.
struct SupportedStreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
    std::optional<BufferSizeRange> buffer_size;  // empty when the backend cannot tell
    SampleFormat sample_format = SampleFormat::F32;
};

// Debug form for logs: channels, sample rate, buffer size range, sample format.
std::string debug_string(const SupportedStreamConfig& config);

// How a stream is opened. An empty buffer size asks for the system's default block size.
struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> buffer_frames;
};

// One block of interleaved samples; the alternative matches the stream's sample format.
using DataCallback =
    std::variant<std::function<void(std::span<const std::int16_t>)>,
                 std::function<void(std::span<const std::uint16_t>)>, std::function<void(std::span<const float>)>>;
// A stream error, described in the backend's words (device lost, samples lost, ...).
using ErrorCallback = std::function<void(const std::string& description)>;

// The sample format a data callback alternative stands for.
SampleFormat format_of(const DataCallback& callback);

class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual Result<void> play() = 0;
    virtual Result<void> pause() = 0;

protected:
    Stream() = default;
};

class Device {
public:
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual bool supports_input() const = 0;
    virtual Result<std::string> name() const = 0;
    virtual Result<std::vector<SupportedStreamConfig>> supported_input_configs() const = 0;
    virtual Result<SupportedStreamConfig> default_input_config() const = 0;
    // The stream is built paused. A format the backend cannot deliver is an error.
    virtual Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                               ErrorCallback on_error) = 0;

protected:
    Device() = default;
};

class Host {
public:
    virtual ~Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Every device of the host, in the system's order; input and output alike.
    virtual Result<std::vector<std::shared_ptr<Device>>> devices() = 0;

protected:
    Host() = default;
};

// The platform's default host (PulseAudio on Linux).
Result<std::shared_ptr<Host>> default_host();

}  // namespace ostrelle::audio_input
