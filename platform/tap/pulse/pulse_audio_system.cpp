/*
 * Implements the audio system on a PulseAudio server by recording the monitor source of the
 * default sink. Taps, aggregates and procs are entries in maps; a stream exists only while a
 * registration is started, as a Capture that passes each fragment to the proc on the connection's
 * loop thread. Callers' threads take m_mutex first and the loop lock second, and wait under the
 * loop lock for replies that callbacks write into small structs. The calls build on each other:
 * tap, aggregate, proc, start.
 */
#include "tap/pulse/pulse_audio_system.h"

#include <map>
#include <mutex>
#include <string>

#include "pulse/pulse_connection.h"

namespace ostrelle::tap::pulse {
namespace {

using ostrelle::pulse::PulseConnection;

constexpr const char* kClientName = "Ostrelle system audio";
// The stream is requested in this format whatever the sink uses; the server converts.
constexpr std::uint32_t kCaptureRate = 48000;
constexpr std::uint8_t kCaptureChannels = 2;
// Two channels of 4-byte floats.
constexpr std::uint32_t kFrameBytes = 8;
// Frames per read; about one IO cycle of a system device.
constexpr std::uint32_t kReadFrames = 512;
// PulseAudio numbers sinks and sources separately, so both can have an index 3. The bases keep
// them apart: sink 3 becomes 0x103 and source 3 becomes 0x10003.
constexpr ObjectId kSinkIdBase = 0x100;
constexpr ObjectId kSourceIdBase = 0x10000;

StreamDescription capture_description() {
    // Must stay in step with the sample spec in Capture::start(): taps report this format, while
    // the stream delivers that one.
    return StreamDescription{kCaptureRate,
                             kFormatLinearPcm,
                             kFormatFlagIsFloat | kFormatFlagIsPacked,
                             kFrameBytes,
                             1,
                             kFrameBytes,
                             kCaptureChannels,
                             32,
                             0};
}

// One capture of a monitor source; each read runs the IO proc. Owns its pa_stream.
class Capture {
public:
    Capture(std::shared_ptr<PulseConnection> connection, IoProc proc, void* client_data)
        : m_connection(std::move(connection)), m_proc(proc), m_client_data(client_data) {
        // run_cycle() fills this one slot again for each fragment and relies on it being there.
        m_input.buffers.resize(1);
    }
    // Under the loop lock the callbacks are detached and the stream disconnected, so no
    // read runs after this returns.
    ~Capture() {
        // Null when start() was not called or could not create the stream.
        if (!m_stream) return;
        PulseConnection::Lock lock(*m_connection);
        // The callbacks go first, because they hold a pointer to this object and disconnecting can
        // still bring a state change.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    OsStatus start(const std::string& source);

private:
    // Only wakes the loop in start(), which reads the new state itself.
    static void on_state(pa_stream*, void* userdata) { static_cast<Capture*>(userdata)->m_connection->signal(); }
    static void on_read(pa_stream* stream, std::size_t, void* userdata);
    void run_cycle(const void* data, std::size_t bytes);

    // Shared, so the connection outlives the stream even when the system has moved on to a newer
    // one.
    std::shared_ptr<PulseConnection> m_connection;
    IoProc m_proc;
    void* m_client_data;
    pa_stream* m_stream = nullptr;  // guarded by the loop lock
    AudioBufferList m_input;        // loop thread only, once started; reused so a cycle allocates nothing
    double m_sample_time = 0;       // loop thread only
};

// Blocks until the server accepts or refuses the stream. Call it once per object, since it
// overwrites m_stream. After a failure the stream is left for the destructor to release.
OsStatus Capture::start(const std::string& source) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kCaptureRate, kCaptureChannels};
    PulseConnection::Lock lock(*m_connection);
    m_stream = pa_stream_new(m_connection->context(), "System audio", &spec, nullptr);
    if (!m_stream) return kStatusUnspecified;
    pa_stream_set_state_callback(m_stream, on_state, this);
    pa_stream_set_read_callback(m_stream, on_read, this);
    pa_buffer_attr attr{};
    // The value -1 leaves a limit to the server. Only maxlength and fragsize matter when
    // recording; the other three concern playback.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 512 frames of 8 bytes are 4096 bytes, about 10.7 ms at 48 kHz.
    attr.fragsize = kReadFrames * kFrameBytes;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // The first flag has the source's latency fitted to fragsize. The second ties the stream to
    // this monitor source, so the server does not move it to another.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, source.c_str(), &attr, flags) < 0) return kStatusBadDevice;
    // The connection's signal is shared with other requests, so a wake-up proves nothing and the
    // state is read again each time.
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) return kNoError;
        if (!PA_STREAM_IS_GOOD(state)) return kStatusBadDevice;
        m_connection->wait();
    }
}

void Capture::on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<Capture*>(userdata);
    // One callback can stand for several fragments, so the queue is drained here.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means an empty queue, and then there is nothing to drop. A hole has a size
        // but no data and does go on to the drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A hole (no data) is time the server had nothing for; there are no samples to hand on.
        if (data) self->run_cycle(data, bytes);
        // Peeking does not advance the stream; without the drop the same fragment would come back.
        pa_stream_drop(stream);
    }
}

// The samples are valid only until on_read() drops the fragment, so the proc must copy what it
// wants to keep. It runs under the loop lock, and a slow one holds up everything on this
// connection.
void Capture::run_cycle(const void* data, std::size_t bytes) {
    AudioBuffer& buffer = m_input.buffers.front();
    buffer.channel_count = kCaptureChannels;
    buffer.byte_size = static_cast<std::uint32_t>(bytes);
    // The proc only reads the input; the list is ours, the samples stay the server's.
    buffer.data = const_cast<void*>(data);
    // Stamped with the position of the fragment's first frame, hence before the advance below:
    // 4096 bytes move it on by 512.
    TimeStamp now{m_sample_time, 0};
    AudioBufferList output;
    m_proc(0, &now, &m_input, &now, &output, &now, m_client_data);
    m_sample_time += static_cast<double>(bytes / kFrameBytes);
}

// Carries the reply from the loop thread back to default_sink(), along with the connection to
// signal.
struct ServerInfo {
    PulseConnection* connection;
    std::string default_sink;
};

struct SinkInfo {
    explicit SinkInfo(PulseConnection* owner) : connection(owner) {}
    PulseConnection* connection;
    std::string monitor_source;
    ObjectId id = kUnknownObject;
    // Separates a sink that was not reported from one that has no monitor source.
    bool found = false;
};

struct ObjectListing {
    PulseConnection* connection;
    std::vector<ObjectId> ids;
};

class PulseAudioSystem final : public AudioSystem {
public:
    OsStatus create_process_tap(const TapDescription& description, ObjectId* tap) override;
    OsStatus destroy_process_tap(ObjectId tap) override;
    OsStatus create_aggregate_device(const Dictionary& description, ObjectId* device) override;
    OsStatus destroy_aggregate_device(ObjectId device) override;
    OsStatus create_io_proc_id(ObjectId device, IoProc proc, void* client_data, IoProcId* id) override;
    OsStatus device_start(ObjectId device, IoProcId id) override;
    OsStatus device_stop(ObjectId device, IoProcId id) override;
    OsStatus default_output_device(ObjectId* device) override;
    OsStatus devices(std::vector<ObjectId>* devices) override;
    OsStatus tap_uid(ObjectId tap, std::string* uid) override;
    OsStatus tap_stream_description(ObjectId tap, StreamDescription* description) override;
    OsStatus nominal_sample_rate(ObjectId device, double* rate) override;

private:
    struct Tap {
        std::string uid;
        // Fixed when the tap is created: a later change of the default sink does not redirect it.
        std::string monitor_source;
        std::shared_ptr<PulseConnection> connection;
    };
    struct Registration {
        IoProc proc = nullptr;
        void* client_data = nullptr;
        // Null means stopped; destroying it is what ends the stream.
        std::unique_ptr<Capture> capture;  // while started
    };
    struct Aggregate {
        // An id and not a pointer, since the tap can be destroyed first; device_start() looks it
        // up again.
        ObjectId tap = kUnknownObject;
        std::map<IoProcId, Registration> registrations;
    };

    // With m_mutex held: the live connection, made anew when the server went away.
    std::shared_ptr<PulseConnection> connection();
    OsStatus default_sink(PulseConnection& connection, SinkInfo* sink);
    Registration* registration(ObjectId device, IoProcId id);

    std::mutex m_mutex;  // guards everything below; never taken on the loop thread
    std::shared_ptr<PulseConnection> m_connection;
    std::map<ObjectId, Tap> m_taps;
    std::map<ObjectId, Aggregate> m_aggregates;
    // Starts far above both bases, to keep taps and aggregates apart from sinks and sources.
    ObjectId m_next_id = 0x1000000;
    IoProcId m_next_proc_id = 1;
};

// A connection that is no longer ready is replaced, but older taps and captures keep their share
// of the old one. A failed connect leaves null, so the next call tries again.
std::shared_ptr<PulseConnection> PulseAudioSystem::connection() {
    if (m_connection) {
        PulseConnection::Lock lock(*m_connection);
        if (pa_context_get_state(m_connection->context()) == PA_CONTEXT_READY) return m_connection;
    }
    auto connected = PulseConnection::connect(kClientName);
    m_connection = connected ? std::move(connected).value() : nullptr;
    return m_connection;
}

// Takes two requests, because the server information gives only the default sink's name, and the
// index and monitor source must then be asked for by that name.
OsStatus PulseAudioSystem::default_sink(PulseConnection& connection, SinkInfo* sink) {
    ServerInfo server{&connection, {}};
    PulseConnection::Lock lock(connection);
    auto on_server = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* server = static_cast<ServerInfo*>(userdata);
        // The name can be null when the server has no sink. It is copied, as the info lives only
        // during the callback.
        if (info && info->default_sink_name) server->default_sink = info->default_sink_name;
        server->connection->signal();
    };
    if (!connection.wait_for(pa_context_get_server_info(connection.context(), on_server, &server), "read server"))
        return kStatusNotRunning;
    if (server.default_sink.empty()) return kStatusBadDevice;
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* sink = static_cast<SinkInfo*>(userdata);
        // The sink arrives with eol 0; a further call with a nonzero eol ends the list or reports
        // an error and carries no sink.
        if (eol == 0 && info) {
            sink->found = true;
            sink->id = kSinkIdBase + info->index;
            if (info->monitor_source_name) sink->monitor_source = info->monitor_source_name;
        }
        sink->connection->signal();
    };
    pa_operation* pending =
        pa_context_get_sink_info_by_name(connection.context(), server.default_sink.c_str(), on_sink, sink);
    if (!connection.wait_for(pending, "read sink")) return kStatusBadDevice;
    return sink->found ? kNoError : kStatusBadDevice;
}

// The description is not used: the tap covers everything the default sink plays. No stream is
// opened yet.
OsStatus PulseAudioSystem::create_process_tap(const TapDescription&, ObjectId* tap) {
    std::lock_guard lock(m_mutex);
    auto live = connection();
    if (!live) return kStatusNotRunning;
    SinkInfo sink(live.get());
    if (OsStatus status = default_sink(*live, &sink)) return status;
    if (sink.monitor_source.empty()) return kStatusBadDevice;
    *tap = m_next_id++;
    m_taps[*tap] = Tap{new_uuid_text(), sink.monitor_source, live};
    return kNoError;
}

OsStatus PulseAudioSystem::destroy_process_tap(ObjectId tap) {
    std::lock_guard lock(m_mutex);
    // A capture already running goes on, having its own share of the connection, until the device
    // is stopped or destroyed.
    return m_taps.erase(tap) ? kNoError : kStatusBadObject;
}

OsStatus PulseAudioSystem::create_aggregate_device(const Dictionary& description, ObjectId* device) {
    const Value* taps = description.find(kAggregateTapListKey);
    const Array* list = taps ? taps->as_array() : nullptr;
    const Dictionary* first = list && !list->empty() ? list->front().as_dictionary() : nullptr;
    const Value* uid = first ? first->find(kSubTapUidKey) : nullptr;
    // A description without a readable UID is an illegal operation, while a readable UID that no
    // tap has gives kStatusBadObject below.
    if (!uid || !uid->as_string()) return kStatusIllegalOperation;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, tap] : m_taps) {
        if (tap.uid != *uid->as_string()) continue;
        *device = m_next_id++;
        m_aggregates[*device] = Aggregate{id, {}};
        return kNoError;
    }
    return kStatusBadObject;
}

// Closing a capture takes the loop lock while m_mutex is held. An IO proc must therefore not call
// into this object: it would wait for m_mutex on the loop thread while this call waits for that
// thread.
OsStatus PulseAudioSystem::destroy_aggregate_device(ObjectId device) {
    std::lock_guard lock(m_mutex);
    // Erasing the registrations closes any capture still running.
    return m_aggregates.erase(device) ? kNoError : kStatusBadObject;
}

OsStatus PulseAudioSystem::create_io_proc_id(ObjectId device, IoProc proc, void* client_data, IoProcId* id) {
    std::lock_guard lock(m_mutex);
    auto aggregate = m_aggregates.find(device);
    if (aggregate == m_aggregates.end() || proc == nullptr) return kStatusBadObject;
    *id = m_next_proc_id++;
    aggregate->second.registrations[*id] = Registration{proc, client_data, nullptr};
    return kNoError;
}

// Needs m_mutex held; the pointer is good until the registration is erased.
PulseAudioSystem::Registration* PulseAudioSystem::registration(ObjectId device, IoProcId id) {
    auto aggregate = m_aggregates.find(device);
    if (aggregate == m_aggregates.end()) return nullptr;
    auto found = aggregate->second.registrations.find(id);
    return found == aggregate->second.registrations.end() ? nullptr : &found->second;
}

OsStatus PulseAudioSystem::device_start(ObjectId device, IoProcId id) {
    std::lock_guard lock(m_mutex);
    Registration* found = registration(device, id);
    if (!found) return kStatusBadDevice;
    // A second start keeps the existing stream.
    if (found->capture) return kNoError;
    // The subscript inserts nothing here, because finding the registration proved that the device
    // exists.
    auto tap = m_taps.find(m_aggregates[device].tap);
    if (tap == m_taps.end()) return kStatusBadObject;
    auto capture = std::make_unique<Capture>(tap->second.connection, found->proc, found->client_data);
    // Stored only once it is recording. On failure the local Capture cleans up after itself and
    // the registration stays stopped, ready for another try.
    if (OsStatus status = capture->start(tap->second.monitor_source)) return status;
    found->capture = std::move(capture);
    return kNoError;
}

OsStatus PulseAudioSystem::device_stop(ObjectId device, IoProcId id) {
    std::lock_guard lock(m_mutex);
    Registration* found = registration(device, id);
    if (!found) return kStatusBadDevice;
    // Waits for a read in progress, after which the proc is not called again. Stopping a stopped
    // proc succeeds.
    found->capture.reset();
    return kNoError;
}

OsStatus PulseAudioSystem::default_output_device(ObjectId* device) {
    std::lock_guard lock(m_mutex);
    auto live = connection();
    if (!live) return kStatusNotRunning;
    SinkInfo sink(live.get());
    if (OsStatus status = default_sink(*live, &sink)) return status;
    *device = sink.id;
    return kNoError;
}

OsStatus PulseAudioSystem::devices(std::vector<ObjectId>* devices) {
    std::lock_guard lock(m_mutex);
    auto live = connection();
    if (!live) return kStatusNotRunning;
    ObjectListing listing{live.get(), {}};
    // Taken only after connection() has returned, since that locks the loop itself.
    PulseConnection::Lock loop_lock(*live);
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* listing = static_cast<ObjectListing*>(userdata);
        if (eol == 0 && info) listing->ids.push_back(kSinkIdBase + info->index);
        // Signals at the end of the list, or on an error, and not for each entry.
        if (eol != 0) listing->connection->signal();
    };
    auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* listing = static_cast<ObjectListing*>(userdata);
        if (eol == 0 && info) listing->ids.push_back(kSourceIdBase + info->index);
        if (eol != 0) listing->connection->signal();
    };
    // Sinks come before sources in the result, and sources are not asked for if the sinks failed.
    // The caller's vector is left alone unless both lists arrive.
    if (!live->wait_for(pa_context_get_sink_info_list(live->context(), on_sink, &listing), "list sinks") ||
        !live->wait_for(pa_context_get_source_info_list(live->context(), on_source, &listing), "list sources")) {
        return kStatusNotRunning;
    }
    *devices = std::move(listing.ids);
    return kNoError;
}

OsStatus PulseAudioSystem::tap_uid(ObjectId tap, std::string* uid) {
    std::lock_guard lock(m_mutex);
    auto found = m_taps.find(tap);
    if (found == m_taps.end()) return kStatusBadObject;
    *uid = found->second.uid;
    return kNoError;
}

OsStatus PulseAudioSystem::tap_stream_description(ObjectId tap, StreamDescription* description) {
    std::lock_guard lock(m_mutex);
    if (m_taps.count(tap) == 0) return kStatusBadObject;
    *description = capture_description();
    return kNoError;
}

OsStatus PulseAudioSystem::nominal_sample_rate(ObjectId device, double* rate) {
    std::lock_guard lock(m_mutex);
    // Only aggregates are accepted; ids of sinks and sources from devices() are refused.
    if (m_aggregates.count(device) == 0) return kStatusBadObject;
    *rate = kCaptureRate;
    return kNoError;
}

}  // namespace

// Does not connect yet; the first call that needs the server does.
std::shared_ptr<AudioSystem> make_pulse_audio_system() { return std::make_shared<PulseAudioSystem>(); }

}  // namespace ostrelle::tap::pulse
