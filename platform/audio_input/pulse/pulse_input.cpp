#include "audio_input/pulse/pulse_input.h"

#include <string>
#include <vector>

#include "pulse/pulse_connection.h"

namespace ostrelle::audio_input::pulse {
namespace {

using ostrelle::pulse::PulseConnection;

constexpr const char* kClientName = "Ostrelle";

// The format a source's samples are read in. The server converts whatever the source holds,
// so a device offers what the recorder reads: 16-bit for sources of 16 bits or fewer (u8 and the
// companded ones included), float for the wider ones, which keeps their resolution.
SampleFormat format_from_pulse(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_U8:
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW:
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE: return SampleFormat::I16;
        default: return SampleFormat::F32;
    }
}

class PulseStream final : public Stream {
public:
    PulseStream(std::shared_ptr<PulseConnection> connection, DataCallback on_data, ErrorCallback on_error)
        : m_connection(std::move(connection)), m_on_data(std::move(on_data)), m_on_error(std::move(on_error)) {}

    // Detaches the callbacks and disconnects under the loop lock, so no callback runs after
    // this returns; the connection itself goes when its last holder does.
    ~PulseStream() override {
        if (!m_stream) return;
        PulseConnection::Lock lock(*m_connection);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    Result<void> connect(const std::string& source, const StreamConfig& config, pa_sample_format_t format);
    Result<void> play() override;
    Result<void> pause() override;

private:
    bool lost() const;
    Result<void> cork(bool paused, std::string_view operation);
    Result<void> wait_until_ready();
    pa_buffer_attr buffer_attr(const StreamConfig& config, const pa_sample_spec& spec) const;
    void deliver(const void* data, std::size_t bytes);

    static void on_state(pa_stream* stream, void* userdata);
    static void on_read(pa_stream* stream, std::size_t bytes, void* userdata);
    static void on_overflow(pa_stream* stream, void* userdata);
    static void on_operation_done(pa_stream*, int, void* userdata);

    std::shared_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;    // guarded by the loop lock
    DataCallback m_on_data;           // loop thread only, once connected
    ErrorCallback m_on_error;         // loop thread only, once connected
    bool m_failure_reported = false;  // loop thread only
};

pa_buffer_attr PulseStream::buffer_attr(const StreamConfig& config, const pa_sample_spec& spec) const {
    std::uint32_t frame_bytes = static_cast<std::uint32_t>(pa_frame_size(&spec));
    std::uint32_t block_frames = config.buffer_frames.value_or(config.sample_rate * kDefaultBlockMillis / 1000);
    pa_buffer_attr attr{};
    attr.maxlength = config.sample_rate * kBufferMillis / 1000 * frame_bytes;
    attr.fragsize = block_frames * frame_bytes;
    // Playback fields; unused for recording.
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    return attr;
}

Result<void> PulseStream::connect(const std::string& source, const StreamConfig& config, pa_sample_format_t format) {
    pa_sample_spec spec{format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&spec))
        return make_error("Failed to build PulseAudio stream: Invalid sample specification");
    PulseConnection::Lock lock(*m_connection);
    m_stream = pa_stream_new(m_connection->context(), "Microphone", &spec, nullptr);
    if (!m_stream) return m_connection->failure("build PulseAudio stream");
    pa_stream_set_state_callback(m_stream, on_state, this);
    pa_stream_set_read_callback(m_stream, on_read, this);
    pa_stream_set_overflow_callback(m_stream, on_overflow, this);
    pa_buffer_attr attr = buffer_attr(config, spec);
    // Built paused (corked) as the layer promises. DONT_MOVE: a lost device ends the stream
    // with an error instead of silently moving the recording to another microphone.
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(m_stream, source.c_str(), &attr, flags) < 0) {
        return m_connection->failure("build PulseAudio stream");
    }
    return wait_until_ready();
}

Result<void> PulseStream::wait_until_ready() {
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) return {};
        if (!PA_STREAM_IS_GOOD(state)) return m_connection->failure("build PulseAudio stream");
        m_connection->wait();
    }
}

// With the loop lock held: the server ended the stream because its device or the server went.
bool PulseStream::lost() const { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); }

Result<void> PulseStream::play() {
    PulseConnection::Lock lock(*m_connection);
    if (lost()) return make_error("Failed to start PulseAudio stream: The device is no longer available");
    return cork(false, "start PulseAudio stream");
}

// A lost stream has already stopped for good and delivers nothing more, so pausing it succeeds:
// the recorder can then release it and a stop goes on to the rest of the recording.
Result<void> PulseStream::pause() {
    PulseConnection::Lock lock(*m_connection);
    if (lost()) return {};
    auto paused = cork(true, "pause PulseAudio stream");
    if (!paused && lost()) return {};  // lost while the request was on its way
    return paused;
}

// With the loop lock held.
Result<void> PulseStream::cork(bool paused, std::string_view operation) {
    return m_connection->wait_for(pa_stream_cork(m_stream, paused ? 1 : 0, on_operation_done, this), operation);
}

void PulseStream::on_operation_done(pa_stream*, int, void* userdata) {
    static_cast<PulseStream*>(userdata)->m_connection->signal();
}

void PulseStream::on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    self->m_connection->signal();
    pa_stream_state_t state = pa_stream_get_state(stream);
    // Before READY a failure belongs to connect(); afterwards it is a lost device or server.
    if (PA_STREAM_IS_GOOD(state) || self->m_failure_reported) return;
    self->m_failure_reported = true;
    if (self->m_on_error) {
        self->m_on_error("The device is no longer available: " + self->m_connection->last_error());
    }
}

void PulseStream::on_overflow(pa_stream*, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    if (self->m_on_error) self->m_on_error("Input overflow: samples were lost");
}

void PulseStream::on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseStream*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            if (self->m_on_error)
                self->m_on_error("Failed to read PulseAudio stream: " + self->m_connection->last_error());
            return;
        }
        if (bytes == 0) return;
        // A hole (data == nullptr) carries no samples; skip it.
        if (data) self->deliver(data, bytes);
        pa_stream_drop(stream);
    }
}

void PulseStream::deliver(const void* data, std::size_t bytes) {
    std::visit(
        [&](auto& callback) {
            using Callback = std::decay_t<decltype(callback)>;
            using Sample = typename Callback::argument_type::element_type;
            const auto* samples = static_cast<const Sample*>(data);
            callback(std::span<const Sample>(samples, bytes / sizeof(Sample)));
        },
        m_on_data);
}

class PulseDevice final : public Device {
public:
    PulseDevice(std::shared_ptr<PulseConnection> connection, std::string source, std::string description,
                pa_sample_spec spec)
        : m_connection(std::move(connection)),
          m_source(std::move(source)),
          m_description(std::move(description)),
          m_spec(spec) {}

    bool supports_input() const override { return true; }
    Result<std::string> name() const override { return m_description; }

    Result<std::vector<SupportedStreamConfig>> supported_input_configs() const override {
        // The server converts to either format the recorder reads, at the source's own layout.
        std::vector<SupportedStreamConfig> configs;
        for (SampleFormat format : {SampleFormat::I16, SampleFormat::F32}) {
            configs.push_back(config_with(format));
        }
        return configs;
    }

    Result<SupportedStreamConfig> default_input_config() const override {
        return config_with(format_from_pulse(m_spec.format));
    }

    Result<std::unique_ptr<Stream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                       ErrorCallback on_error) override {
        pa_sample_format_t format = format_of(on_data) == SampleFormat::I16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
        if (format_of(on_data) == SampleFormat::U16) {
            return make_error("Failed to build PulseAudio stream: U16 samples are not supported");
        }
        auto stream = std::make_unique<PulseStream>(m_connection, std::move(on_data), std::move(on_error));
        TRY(stream->connect(m_source, config, format));
        return std::unique_ptr<Stream>(std::move(stream));
    }

private:
    SupportedStreamConfig config_with(SampleFormat format) const {
        return SupportedStreamConfig{m_spec.channels, m_spec.rate, m_spec.rate, std::nullopt, format};
    }

    std::shared_ptr<PulseConnection> m_connection;
    std::string m_source;       // the server's source name
    std::string m_description;  // what people see, and our device name
    pa_sample_spec m_spec;
};

struct SourceListing {
    std::shared_ptr<PulseConnection> connection;
    std::vector<std::shared_ptr<Device>> devices;
    bool done = false;
};

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<SourceListing*>(userdata);
    if (eol != 0) {
        listing->done = true;
        listing->connection->signal();
        return;
    }
    // Monitors of sinks are what the computer plays: the system-audio half, not a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    std::string description = info->description ? info->description : info->name;
    listing->devices.push_back(
        std::make_shared<PulseDevice>(listing->connection, info->name, std::move(description), info->sample_spec));
}

class PulseHost final : public Host {
public:
    explicit PulseHost(std::shared_ptr<PulseConnection> connection) : m_connection(std::move(connection)) {}

    Result<std::vector<std::shared_ptr<Device>>> devices() override {
        SourceListing listing{m_connection, {}, false};
        PulseConnection::Lock lock(*m_connection);
        pa_operation* pending = pa_context_get_source_info_list(m_connection->context(), on_source_info, &listing);
        TRY(m_connection->wait_for(pending, "list PulseAudio sources"));
        if (!listing.done) return m_connection->failure("list PulseAudio sources");
        return std::move(listing.devices);
    }

private:
    std::shared_ptr<PulseConnection> m_connection;
};

}  // namespace

Result<std::shared_ptr<Host>> make_host() {
    auto connection = TRY(PulseConnection::connect(kClientName));
    return std::shared_ptr<Host>(std::make_shared<PulseHost>(std::move(connection)));
}

}  // namespace ostrelle::audio_input::pulse
