// In-memory audio system for tests: counts live taps and aggregate devices, fails any
// operation with a chosen status, and runs IO procs with scripted buffer lists.
//
// Threads: every method may be called from any thread. run_io_cycle() stands in for the IO
// thread: it runs the procs on the calling thread, and device_stop() waits for it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tap/audio_system.h"

namespace ostrelle::tap::memory {

enum class Operation {
    create_process_tap,
    destroy_process_tap,
    create_aggregate_device,
    destroy_aggregate_device,
    create_io_proc_id,
    device_start,
    device_stop,
    default_output_device,
    devices,
    tap_uid,
    tap_stream_description,
    nominal_sample_rate,
};

// 48 kHz stereo interleaved float32, as a system tap reports it.
StreamDescription stereo_float_description(double sample_rate = 48000);

class MemoryAudioSystem final : public AudioSystem {
public:
    MemoryAudioSystem();

    // Every later call of `operation` fails with `status` until cleared.
    void fail(Operation operation, OsStatus status);
    void clear_failures();
    // The next call of `operation` waits until resume(); is_holding_a_call() tells when one is waiting.
    void hold(Operation operation);
    bool is_holding_a_call() const;
    void resume();
    // What later taps report as their format.
    void set_tap_format(const StreamDescription& description);

    int live_taps() const;
    int live_aggregate_devices() const;
    int running_devices() const;
    // Every description an aggregate device was created from, in order.
    std::vector<Dictionary> aggregate_descriptions() const;
    // The mutating calls that succeeded, in order, by name ("device_stop", "destroy_tap", ...).
    std::vector<std::string> calls() const;

    // One IO cycle on every started registration, with this input. Returns how many ran.
    int run_io_cycle(const AudioBufferList& input);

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
    struct Registration {
        IoProc proc = nullptr;
        void* client_data = nullptr;
        bool running = false;
    };
    struct Aggregate {
        std::map<IoProcId, Registration> registrations;
    };
    struct Tap {
        std::string uid;
    };

    // With m_mutex held: waits while `operation` is held, then its scripted failure, if any.
    OsStatus enter(Operation operation, std::unique_lock<std::mutex>& lock);
    OsStatus failure_of(Operation operation) const;
    ObjectId next_id() { return m_next_id++; }
    Registration* registration(ObjectId device, IoProcId id);

    // Held by an IO cycle while its procs run; device_stop and destroy take it to wait for one.
    std::mutex m_io_mutex;
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_held_changed;
    std::optional<Operation> m_held;
    bool m_call_waiting = false;
    std::map<Operation, OsStatus> m_failures;
    std::map<ObjectId, Tap> m_taps;
    std::map<ObjectId, Aggregate> m_aggregates;
    std::vector<Dictionary> m_descriptions;
    std::vector<std::string> m_calls;
    StreamDescription m_tap_format;
    ObjectId m_next_id = 100;
    IoProcId m_next_proc_id = 1;
};

}  // namespace ostrelle::tap::memory
