/*
 * Acquires the system-audio objects one step at a time and records each success in a flag, so
 * release() undoes only what was made. The steps build on each other: the IO proc needs the device
 * and the Ctx, and starting needs the proc.
 */
#include "recording_context.h"

#include "os_status.h"

namespace ostrelle {

Result<void> RecordingContext::create_tap(const tap::TapDescription& description) {
    tap::OsStatus status = m_system->create_process_tap(description, &m_tap);
    m_has_tap = status == tap::kNoError;
    return checked(status);
}

Result<void> RecordingContext::create_aggregate_device(const tap::Dictionary& description) {
    tap::OsStatus status = m_system->create_aggregate_device(description, &m_device);
    m_has_device = status == tap::kNoError;
    return checked(status);
}

// set_ctx() has to come first: the pointer is taken from m_ctx at this moment, and a later
// set_ctx() would not reach the registration.
Result<void> RecordingContext::create_io_proc() {
    // The registration points to the Ctx without owning it; release() stops the device first.
    void* client_data = const_cast<Ctx*>(m_ctx.get());
    tap::OsStatus status = m_system->create_io_proc_id(m_device, proc, client_data, &m_proc_id);
    m_has_proc = status == tap::kNoError;
    return checked(status);
}

Result<void> RecordingContext::start_device() {
    tap::OsStatus status = m_system->device_start(m_device, m_proc_id);
    m_started = status == tap::kNoError;
    return checked(status);
}

// Clearing the flags lets a second call do nothing, as when the destructor follows an explicit
// release().
void RecordingContext::release() {
    if (m_started) (void)m_system->device_stop(m_device, m_proc_id);
    m_started = false;
    // Destroying the aggregate drops its IO proc registration with it.
    if (m_has_device) (void)m_system->destroy_aggregate_device(m_device);
    m_has_device = m_has_proc = false;
    if (m_has_tap) (void)m_system->destroy_process_tap(m_tap);
    m_has_tap = false;
    m_ctx.reset();
}

}  // namespace ostrelle
