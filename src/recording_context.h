// The running system-audio half of a recording: the aggregate device with its IO proc
// registration, the process tap, and the IO proc's Ctx. Each is owned exactly once.
//
// Releasing it stops the device, destroys the aggregate device, destroys the tap and drops
// the Ctx, in that order: the IO proc has stopped before its Ctx can go away. A context
// being built releases whatever it holds so far in the same order.
// Threads: one command at a time (it lives in RecordingState, behind that state's mutex).
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "io_proc.h"
#include "tap/audio_system.h"

namespace ostrelle {

class RecordingContext {
public:
    explicit RecordingContext(std::shared_ptr<tap::AudioSystem> system) : m_system(std::move(system)) {}
    ~RecordingContext() { release(); }
    RecordingContext(const RecordingContext&) = delete;
    RecordingContext& operator=(const RecordingContext&) = delete;

    // Each step keeps what it made; a failure's message is the system's status (os_status.h).
    Result<void> create_tap(const tap::TapDescription& description);
    Result<void> create_aggregate_device(const tap::Dictionary& description);
    void set_ctx(std::shared_ptr<const Ctx> ctx) { m_ctx = std::move(ctx); }
    Result<void> create_io_proc();
    Result<void> start_device();

    tap::ObjectId tap() const { return m_tap; }
    tap::ObjectId device() const { return m_device; }

    // Stop, destroy the aggregate, destroy the tap, drop the Ctx. Statuses of teardown have
    // nobody to go to and are not reported.
    void release();

private:
    std::shared_ptr<tap::AudioSystem> m_system;
    // Fields in release order.
    tap::ObjectId m_device = tap::kUnknownObject;
    tap::IoProcId m_proc_id = 0;
    bool m_has_proc = false;
    bool m_started = false;
    tap::ObjectId m_tap = tap::kUnknownObject;
    bool m_has_tap = false;
    bool m_has_device = false;
    std::shared_ptr<const Ctx> m_ctx;  // the IO proc's client data points into it
};

}  // namespace ostrelle

namespace ostrelle {

// The system-audio capture in progress, if any. Guarded by its mutex in the shared states.
struct RecordingState {
    std::unique_ptr<RecordingContext> context;
};

}  // namespace ostrelle
