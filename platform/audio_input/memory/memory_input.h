// In-memory backend of the audio input layer, for tests: scripted devices and blocks.
//
// A test builds a MemoryHost from device scripts, hands it to the code under test, and then
// delivers blocks through the stream the code built. deliver() runs the data callback on the
// calling thread, which stands in for the audio thread.
// Threads: one test thread drives everything; the data callback runs on that thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_input/audio_input.h"

namespace ostrelle::audio_input::memory {

// One scripted device. An empty optional error means the operation succeeds.
struct DeviceScript {
    std::optional<std::string> name;  // empty: reading the name fails with name_error
    std::string name_error = "The device is no longer available";
    bool supports_input = true;
    SupportedStreamConfig default_config{1, 48000, 48000, BufferSizeRange{64, 8192}, SampleFormat::F32};
    std::optional<std::string> configs_error;
    std::optional<std::string> default_config_error;
    std::optional<std::string> build_error;
    std::optional<std::string> play_error;
    std::optional<std::string> pause_error;
};

class MemoryStream;

class MemoryDevice final : public Device {
public:
    explicit MemoryDevice(DeviceScript script) : m_script(std::move(script)) {}

    bool supports_input() const override { return m_script.supports_input; }
    Result<std::string> name() const override;
    Result<std::vector<SupportedStreamConfig>> supported_input_configs() const override;
    Result<SupportedStreamConfig> default_input_config() const override;
    Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                       ErrorCallback on_error) override;

    // Scripts can change between calls (a name that stops being readable, a pause that fails).
    DeviceScript& script() { return m_script; }

    // The stream built most recently, while it exists.
    MemoryStream* stream() const { return m_stream; }
    int streams_built() const { return m_streams_built; }

private:
    friend class MemoryStream;
    DeviceScript m_script;
    MemoryStream* m_stream = nullptr;
    int m_streams_built = 0;
};

class MemoryStream final : public Stream {
public:
    MemoryStream(MemoryDevice& device, StreamConfig config, DataCallback on_data, ErrorCallback on_error);
    ~MemoryStream() override;

    Result<void> play() override;
    Result<void> pause() override;

    bool playing() const { return m_playing; }
    const StreamConfig& config() const { return m_config; }
    SampleFormat format() const { return format_of(m_on_data); }

    // Runs the data callback with one block if the stream plays; the block's type must
    // match the stream's format. Returns whether the callback ran.
    bool deliver(std::span<const std::int16_t> block);
    bool deliver(std::span<const std::uint16_t> block);
    bool deliver(std::span<const float> block);

    // The device goes away: the stream pauses itself, then reports the loss.
    void disappear();

private:
    template <typename Sample>
    bool deliver_block(std::span<const Sample> block);

    MemoryDevice* m_device;  // the host keeps its devices for as long as its streams live
    StreamConfig m_config;
    DataCallback m_on_data;
    ErrorCallback m_on_error;
    bool m_playing = false;
};

class MemoryHost final : public Host {
public:
    explicit MemoryHost(std::vector<DeviceScript> scripts);

    Result<std::vector<std::shared_ptr<Device>>> devices() override;

    void fail_enumeration(std::string message) { m_enumeration_error = std::move(message); }
    MemoryDevice& device(std::size_t index) { return *m_devices.at(index); }
    std::shared_ptr<MemoryDevice> shared_device(std::size_t index) { return m_devices.at(index); }

private:
    std::vector<std::shared_ptr<MemoryDevice>> m_devices;
    std::optional<std::string> m_enumeration_error;
};

}  // namespace ostrelle::audio_input::memory
