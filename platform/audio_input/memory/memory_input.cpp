/*
 * Acts as an audio backend without hardware: each device answers from its script, with the
 * scripted error text if there is one and a success otherwise. A built stream registers itself
 * with its device, and calls to deliver and disappear then run its callbacks directly on the
 * caller's thread. Blocks get through only between play and pause.
 */
#include "audio_input/memory/memory_input.h"

namespace ostrelle::audio_input::memory {

Result<std::string> MemoryDevice::name() const {
    if (!m_script.name) return make_error(m_script.name_error);
    return *m_script.name;
}

Result<std::vector<SupportedStreamConfig>> MemoryDevice::supported_input_configs() const {
    if (m_script.configs_error) return make_error(*m_script.configs_error);
    return std::vector<SupportedStreamConfig>{m_script.default_config};
}

Result<SupportedStreamConfig> MemoryDevice::default_input_config() const {
    if (m_script.default_config_error) return make_error(*m_script.default_config_error);
    return m_script.default_config;
}

Result<std::unique_ptr<Stream>> MemoryDevice::build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                                 ErrorCallback on_error) {
    if (m_script.build_error) return make_error(*m_script.build_error);
    // Counts successful builds only; a scripted error returns before this.
    ++m_streams_built;
    return std::unique_ptr<Stream>(
        std::make_unique<MemoryStream>(*this, config, std::move(on_data), std::move(on_error)));
}

MemoryStream::MemoryStream(MemoryDevice& device, StreamConfig config, DataCallback on_data, ErrorCallback on_error)
    : m_device(&device), m_config(config), m_on_data(std::move(on_data)), m_on_error(std::move(on_error)) {
    // The newest stream replaces any earlier one as the device's current stream.
    device.m_stream = this;
}

MemoryStream::~MemoryStream() {
    // An older stream destroyed after a newer one was built must not clear the newer one's
    // registration.
    if (m_device && m_device->m_stream == this) m_device->m_stream = nullptr;
}

Result<void> MemoryStream::play() {
    if (m_device && m_device->m_script.play_error) return make_error(*m_device->m_script.play_error);
    m_playing = true;
    return {};
}

Result<void> MemoryStream::pause() {
    // A failed pause leaves m_playing as it was, so a playing stream goes on accepting blocks.
    if (m_device && m_device->m_script.pause_error) return make_error(*m_device->m_script.pause_error);
    m_playing = false;
    return {};
}

template <typename Sample>
bool MemoryStream::deliver_block(std::span<const Sample> block) {
    using Callback = std::function<void(std::span<const Sample>)>;
    // Null when the stream was built for another sample type: 16-bit samples offered to a float
    // callback return false and are not converted.
    auto* callback = std::get_if<Callback>(&m_on_data);
    if (!m_playing || !callback) return false;
    (*callback)(block);
    return true;
}

bool MemoryStream::deliver(std::span<const std::int16_t> block) { return deliver_block(block); }
bool MemoryStream::deliver(std::span<const std::uint16_t> block) { return deliver_block(block); }
bool MemoryStream::deliver(std::span<const float> block) { return deliver_block(block); }

void MemoryStream::disappear() {
    // Cleared before the callback runs, so a block delivered from inside it is already refused.
    m_playing = false;
    if (m_on_error) m_on_error("The requested device is no longer available. For example, it has been unplugged.");
}

MemoryHost::MemoryHost(std::vector<DeviceScript> scripts) {
    for (auto& script : scripts) m_devices.push_back(std::make_shared<MemoryDevice>(std::move(script)));
}

Result<std::vector<std::shared_ptr<Device>>> MemoryHost::devices() {
    if (m_enumeration_error) return make_error(*m_enumeration_error);
    // Copies the pointers, not the devices, so repeated calls hand out the same objects.
    return std::vector<std::shared_ptr<Device>>(m_devices.begin(), m_devices.end());
}

}  // namespace ostrelle::audio_input::memory
