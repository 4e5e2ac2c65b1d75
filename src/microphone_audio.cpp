/*
 * Lists audio devices and turns a microphone's sample blocks into encoded audio events.
 * AudioRecorder finds and opens a device and keeps the playing stream; the stream's callback owns
 * a StreamCallbackState, which gathers the converted blocks, decides where a segment ends, then
 * encodes and emits it. Recorder and callback have the app handle in common, while the
 * segmentation state belongs to one stream and starts afresh with the next.
 */
#include "microphone_audio.h"

#include <thread>

#include "audio_event.h"
#include "log/log.h"
#include "silence.h"

namespace ostrelle {
namespace {

using audio_input::SampleFormat;

constexpr std::chrono::milliseconds kStartSettle{100};

spdlog::logger& mic_log() {
    static const std::shared_ptr<spdlog::logger> logger = log::logger(kMicrophoneLogTarget);
    return *logger;
}

template <typename Sample>
std::vector<float> convert_block(std::span<const Sample> block) {
    std::vector<float> converted;
    converted.reserve(block.size());
    for (Sample sample : block) converted.push_back(to_float_sample(sample));
    return converted;
}

template <typename Sample>
std::function<void(std::span<const Sample>)> make_data_callback(StreamCallbackState state) {
    // The state lives inside the callback, which is mutable because on_block changes it.
    // std::function needs a copyable target, so StreamCallbackState has to stay copyable.
    return [state = std::move(state)](std::span<const Sample> block) mutable {
        auto now = StreamCallbackState::Clock::now();
        state.on_block(convert_block(block), now);
    };
}

// The three builders differ only in the conversion of their samples.
audio_input::DataCallback data_callback_for(SampleFormat format, StreamCallbackState state) {
    if (format == SampleFormat::I16) return make_data_callback<std::int16_t>(std::move(state));
    if (format == SampleFormat::U16) return make_data_callback<std::uint16_t>(std::move(state));
    // F32 is what remains, since open_stream refuses formats other than these three.
    return make_data_callback<float>(std::move(state));
}

}  // namespace

nlohmann::ordered_json device_list_json(const std::vector<AudioDevice>& devices) {
    // Starting from an explicit array makes an empty list come out as [] and not null;
    // ordered_json keeps the keys in the order written.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AudioDevice& device : devices)
        list.push_back({{"name", device.name}, {"id", device.id}, {"is_input", device.is_input}});
    return list;
}

std::string to_json(const std::vector<AudioDevice>& devices) {
    // The replace handler swaps invalid UTF-8 in a device name for a replacement character, where
    // the default would throw.
    return device_list_json(devices).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- The data callback's segmentation ----

StreamCallbackState::StreamCallbackState(std::shared_ptr<AppHandle> app_handle, std::uint64_t sample_rate,
                                         std::uint16_t channels, Clock::time_point created)
    : m_app_handle(std::move(app_handle)),
      m_last_emit(created),
      m_sample_rate(sample_rate),
      m_channels(channels),
      m_pause_length(samples_for(sample_rate, 0.1f)),
      m_segment_maximum(samples_for(sample_rate, 3.0f)) {}

void StreamCallbackState::on_block(std::vector<float> block, Clock::time_point now) {
    std::uint64_t elapsed_seconds = 0;
    // Without this test a time before m_last_emit could give a negative count that wraps to a huge
    // unsigned one, ending the segment at once. Fractions are cut: 2.9 s counts as 2.
    if (now > m_last_emit) {
        elapsed_seconds =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - m_last_emit).count());
    }
    m_pauses.count(block, m_pause_length);
    // The block would not fit: send what is there unchecked, and start over with this block.
    if (m_buffer.size() + block.size() > m_segment_maximum) {
        if (!m_buffer.empty()) encode_and_emit();
        m_buffer.clear();
    }
    m_buffer.insert(m_buffer.end(), block.begin(), block.end());
    if (segment_ends(elapsed_seconds)) end_segment(now);
}

// A segment ends on the size limit, on a pause after enough voice, or after three whole seconds.
// With 0.6 s voiced a pause ends it; with 0.4 s the same pause does not, so a short sound stays
// joined to what follows.
bool StreamCallbackState::segment_ends(std::uint64_t elapsed_seconds) const {
    if (m_buffer.empty()) return false;
    const float voiced_seconds = m_pauses.voiced_seconds(static_cast<float>(m_sample_rate));
    return m_buffer.size() >= m_segment_maximum || (voiced_seconds >= 0.5f && m_pauses.is_silent) ||
           elapsed_seconds >= 3;
}

// Both outcomes reset the buffer, the clock and the pause counter, so a skipped segment also makes
// way for a fresh one.
void StreamCallbackState::end_segment(Clock::time_point now) {
    if (is_worth_sending(m_buffer)) {
        encode_and_emit();
    } else {
        mic_log().debug("Skipping silent audio chunk");
    }
    m_buffer.clear();
    m_last_emit = now;
    m_pauses.restart();
}

// Leaves m_buffer as it is; both callers clear it afterwards, whether or not the emit worked.
void StreamCallbackState::encode_and_emit() {
    auto encoded = AudioRecorder::compress_to_ogg(m_buffer, m_sample_rate, m_channels);
    // An encoder libvorbisenc refuses drops the segment; there is no one to tell on this thread.
    if (!encoded) return;
    SystemAudioEvent event{std::move(encoded).value(), unix_millis_now(), kSourceMic};
    if (auto emitted = m_app_handle->emit(kAudioChunkEvent, event.to_json()); !emitted) {
        mic_log().error("Failed to emit audio chunk: {}", emitted.error().message);
    }
}

// ---- The recorder ----

AudioRecorder::AudioRecorder(std::shared_ptr<AppHandle> app_handle, HostFactory host_factory)
    : m_app_handle(std::move(app_handle)), m_host_factory(std::move(host_factory)) {}

// The name doubles as the id because find_input_device looks a device up by name. The system audio
// entry is added last, with is_input false, so a successful list is never empty.
Result<std::vector<AudioDevice>> AudioRecorder::list_input_devices(const HostFactory& host_factory) {
    auto host = TRY(host_factory());
    auto devices = TRY(host->devices());
    std::vector<AudioDevice> list;
    for (const auto& device : devices) {
        if (!device->supports_input()) continue;
        auto name = device->name();
        if (!name) continue;  // an unreadable name is left out without a message
        list.push_back(AudioDevice{name.value(), name.value(), true});
    }
    list.push_back(AudioDevice{kSystemAudioDeviceName, kSystemAudioDeviceId, false});
    return list;
}

Result<void> AudioRecorder::start_recording(const std::string& device_name) {
    // The name comes from the page: a line break in it must not begin a forged record.
    mic_log().info("Starting recording for device: {}", log::escape_control_characters(device_name));
    // A running stream is stopped before the new device is looked up, so if that lookup fails the
    // earlier recording is already over.
    if (m_stream) {
        TRY(stop_recording());
    }
    auto device = TRY(find_input_device(device_name));
    auto stream = TRY(open_stream(*device));
    TRY(stream->play());
    // Lets the device settle before the command reports success; the caller keeps the recorder meanwhile.
    std::this_thread::sleep_for(kStartSettle);
    // Stored only after play succeeded; on an earlier error the local pointer lets go of the new
    // stream and m_stream stays null.
    m_stream = std::move(stream);
    mic_log().info("Recording started successfully");
    return {};
}

Result<std::shared_ptr<audio_input::Device>> AudioRecorder::find_input_device(const std::string& device_name) const {
    auto host = TRY(m_host_factory());
    auto devices = TRY(host->devices());
    // The first match wins when two devices share a name; a device whose name cannot be read is
    // passed over.
    for (const auto& device : devices) {
        if (!device->supports_input()) continue;
        auto name = device->name();
        if (name && name.value() == device_name) return device;
    }
    return make_error("Failed to find input device");
}

Result<std::shared_ptr<audio_input::Stream>> AudioRecorder::open_stream(audio_input::Device& device) {
    auto name = TRY(device.name());
    mic_log().info("Found input device: {}", log::escape_control_characters(name));
    // The result is not used, but a device that cannot report its configurations is refused here.
    TRY(device.supported_input_configs());
    mic_log().info("Available configurations:");
    auto config = TRY(device.default_input_config());
    mic_log().info("Using config: {}", audio_input::debug_string(config));
    audio_input::StreamConfig stream_config{config.channels, config.max_sample_rate, std::nullopt};
    switch (config.sample_format) {
        case SampleFormat::I16:
        case SampleFormat::U16:
        case SampleFormat::F32: return build_stream(device, stream_config, config.sample_format);
        default: return make_error("Unsupported sample format");
    }
}

Result<std::shared_ptr<audio_input::Stream>> AudioRecorder::build_stream(audio_input::Device& device,
                                                                         const audio_input::StreamConfig& config,
                                                                         SampleFormat format) {
    mic_log().info("Building stream with sample rate: {}Hz", config.sample_rate);
    // The time given here starts the first segment's clock, so it runs from just before the stream
    // is built.
    StreamCallbackState state(m_app_handle, config.sample_rate, config.channels, StreamCallbackState::Clock::now());
    audio_input::DataCallback on_data = data_callback_for(format, std::move(state));
    auto on_error = [](const std::string& description) {
        mic_log().error("An error occurred on stream: {}", description);
    };
    auto stream = TRY(device.build_input_stream(config, std::move(on_data), on_error));
    return std::shared_ptr<audio_input::Stream>(std::move(stream));
}

Result<void> AudioRecorder::stop_recording() {
    mic_log().info("Stopping recording");
    // Taken out of the member first, so even a failed pause leaves the recorder without a stream
    // and the next start does not try to stop it again. With no stream to stop, the call warns and
    // still succeeds.
    std::shared_ptr<audio_input::Stream> stream = std::move(m_stream);
    m_stream = nullptr;
    if (stream) {
        mic_log().info("Pausing stream");
        if (auto paused = stream->pause(); !paused) return paused;  // the stream is released on return
        mic_log().info("Stream paused, dropping");
        stream.reset();
    } else {
        mic_log().warn("No active stream found to stop");
    }
    mic_log().info("Recording stopped successfully");
    return {};
}

}  // namespace ostrelle
