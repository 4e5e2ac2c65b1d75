/*
 * Imitates the audio system with maps of taps and aggregate devices, where each aggregate holds
 * its IO procs. Every overridden call locks m_mutex and passes through enter(), which can block it
 * or fail it before it changes anything. A tap comes first, then an aggregate whose description
 * names that tap's UID, then a proc on it, which run_io_cycle() calls once it is started. Where
 * both mutexes are needed, m_io_mutex is taken before m_mutex; the reverse order could deadlock.
 */
#include "tap/memory/memory_audio_system.h"

namespace ostrelle::tap::memory {
namespace {

// Both fixed ids lie below 100, where next_id() begins, so they cannot clash with a tap or an
// aggregate.
constexpr ObjectId kOutputDevice = 40;
constexpr ObjectId kInputDevice = 41;

// The UID the description's "taps" list names, or empty.
std::string tap_uid_in(const Dictionary& description) {
    // Only the first entry of the list counts. A missing list, an empty one or a value of the
    // wrong type gives an empty string instead of an error.
    const Value* taps = description.find(kAggregateTapListKey);
    if (!taps || !taps->as_array() || taps->as_array()->empty()) return {};
    const Dictionary* first = taps->as_array()->front().as_dictionary();
    const Value* uid = first ? first->find(kSubTapUidKey) : nullptr;
    return uid && uid->as_string() ? *uid->as_string() : std::string();
}

}  // namespace

StreamDescription stereo_float_description(double sample_rate) {
    // Two channels of 32 bits make 8 bytes per frame, and a packet is one frame, hence 8, 1, 8, 2,
    // 32.
    return StreamDescription{
        sample_rate, kFormatLinearPcm, kFormatFlagIsFloat | kFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
}

MemoryAudioSystem::MemoryAudioSystem() : m_tap_format(stereo_float_description()) {}

void MemoryAudioSystem::fail(Operation operation, OsStatus status) {
    std::lock_guard lock(m_mutex);
    m_failures[operation] = status;
}

void MemoryAudioSystem::clear_failures() {
    std::lock_guard lock(m_mutex);
    m_failures.clear();
}

void MemoryAudioSystem::set_tap_format(const StreamDescription& description) {
    std::lock_guard lock(m_mutex);
    // One format serves the whole system: existing taps report it too from now on, and
    // nominal_sample_rate() follows its rate.
    m_tap_format = description;
}

int MemoryAudioSystem::live_taps() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_taps.size());
}

int MemoryAudioSystem::live_aggregate_devices() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_aggregates.size());
}

int MemoryAudioSystem::running_devices() const {
    std::lock_guard lock(m_mutex);
    int running = 0;
    for (const auto& [id, aggregate] : m_aggregates) {
        // Counts started procs, so an aggregate with two of them running adds 2.
        for (const auto& [proc_id, registration] : aggregate.registrations) running += registration.running ? 1 : 0;
    }
    return running;
}

std::vector<Dictionary> MemoryAudioSystem::aggregate_descriptions() const {
    std::lock_guard lock(m_mutex);
    return m_descriptions;
}

std::vector<std::string> MemoryAudioSystem::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// m_io_mutex stays locked until the last proc returns, which is what device_stop() and
// destroy_aggregate_device() wait for. A proc must therefore call neither of them, nor start
// another cycle: it would wait for its own thread.
int MemoryAudioSystem::run_io_cycle(const AudioBufferList& input) {
    std::lock_guard io_lock(m_io_mutex);
    std::vector<std::pair<ObjectId, Registration>> running;
    {
        // The registrations are copied and m_mutex released before any proc runs, so a proc can
        // make calls that need only m_mutex. A proc started during the cycle joins the next one.
        std::lock_guard lock(m_mutex);
        for (const auto& [id, aggregate] : m_aggregates) {
            for (const auto& [proc_id, registration] : aggregate.registrations) {
                if (registration.running) running.emplace_back(id, registration);
            }
        }
    }
    TimeStamp now{};
    AudioBufferList output;
    for (const auto& [device, registration] : running) {
        registration.proc(device, &now, &input, &now, &output, &now, registration.client_data);
    }
    // Zero means that nobody took the input; FixtureFeed then offers the same frames again.
    return static_cast<int>(running.size());
}

void MemoryAudioSystem::hold(Operation operation) {
    std::lock_guard lock(m_mutex);
    // Only one operation can be held at a time; a second hold() replaces the first.
    m_held = operation;
}

bool MemoryAudioSystem::is_holding_a_call() const {
    std::lock_guard lock(m_mutex);
    return m_call_waiting;
}

void MemoryAudioSystem::resume() {
    std::lock_guard lock(m_mutex);
    m_held.reset();
    m_held_changed.notify_all();
}

// The wait releases m_mutex, so other calls can change the maps meanwhile; callers must look up
// ids after this returns, not before. A held device_stop() or destroy_aggregate_device() still
// keeps m_io_mutex, which blocks IO cycles too.
OsStatus MemoryAudioSystem::enter(Operation operation, std::unique_lock<std::mutex>& lock) {
    if (m_held == operation) {
        m_call_waiting = true;
        m_held_changed.wait(lock, [&] { return m_held != operation; });
        m_call_waiting = false;
    }
    // Looked up after the wait, so a failure set while the call was held still applies to it.
    return failure_of(operation);
}

OsStatus MemoryAudioSystem::failure_of(Operation operation) const {
    auto it = m_failures.find(operation);
    return it == m_failures.end() ? kNoError : it->second;
}

// Needs m_mutex held. The pointer leads into the map and is good only until the registration is
// erased.
MemoryAudioSystem::Registration* MemoryAudioSystem::registration(ObjectId device, IoProcId id) {
    auto aggregate = m_aggregates.find(device);
    if (aggregate == m_aggregates.end()) return nullptr;
    auto found = aggregate->second.registrations.find(id);
    return found == aggregate->second.registrations.end() ? nullptr : &found->second;
}

OsStatus MemoryAudioSystem::create_process_tap(const TapDescription&, ObjectId* tap) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::create_process_tap, lock)) return status;
    *tap = next_id();
    m_taps[*tap] = Tap{new_uuid_text()};
    m_calls.emplace_back("create_tap");
    return kNoError;
}

OsStatus MemoryAudioSystem::destroy_process_tap(ObjectId tap) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::destroy_process_tap, lock)) return status;
    // A second destroy of the same tap ends here and is not recorded in m_calls. Aggregates made
    // from the tap stay.
    if (m_taps.erase(tap) == 0) return kStatusBadObject;
    m_calls.emplace_back("destroy_tap");
    return kNoError;
}

OsStatus MemoryAudioSystem::create_aggregate_device(const Dictionary& description, ObjectId* device) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::create_aggregate_device, lock)) return status;
    std::string uid = tap_uid_in(description);
    bool tap_found = false;
    // Taps are keyed by id while the description names a UID, hence the scan.
    for (const auto& [id, tap] : m_taps) tap_found = tap_found || tap.uid == uid;
    if (!tap_found) return kStatusBadObject;
    *device = next_id();
    m_aggregates[*device] = Aggregate{};
    m_descriptions.push_back(description);
    m_calls.emplace_back("create_aggregate");
    return kNoError;
}

OsStatus MemoryAudioSystem::destroy_aggregate_device(ObjectId device) {
    // Waits for a running cycle, so once this succeeds no proc of the device is called again and
    // its client data can go.
    std::lock_guard io_lock(m_io_mutex);
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::destroy_aggregate_device, lock)) return status;
    if (m_aggregates.erase(device) == 0) return kStatusBadObject;
    m_calls.emplace_back("destroy_aggregate");
    return kNoError;
}

OsStatus MemoryAudioSystem::create_io_proc_id(ObjectId device, IoProc proc, void* client_data, IoProcId* id) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::create_io_proc_id, lock)) return status;
    auto aggregate = m_aggregates.find(device);
    if (aggregate == m_aggregates.end() || proc == nullptr) return kStatusBadObject;
    *id = m_next_proc_id++;
    // Registered as stopped: cycles pass it over until device_start().
    aggregate->second.registrations[*id] = Registration{proc, client_data, false};
    m_calls.emplace_back("create_io_proc");
    return kNoError;
}

OsStatus MemoryAudioSystem::device_start(ObjectId device, IoProcId id) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::device_start, lock)) return status;
    Registration* found = registration(device, id);
    if (!found) return kStatusBadDevice;
    found->running = true;
    m_calls.emplace_back("device_start");
    return kNoError;
}

OsStatus MemoryAudioSystem::device_stop(ObjectId device, IoProcId id) {
    // Without this lock a cycle that had already copied the registration could still call the proc
    // after the stop returned.
    std::lock_guard io_lock(m_io_mutex);
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::device_stop, lock)) return status;
    Registration* found = registration(device, id);
    if (!found) return kStatusBadDevice;
    found->running = false;
    m_calls.emplace_back("device_stop");
    return kNoError;
}

OsStatus MemoryAudioSystem::default_output_device(ObjectId* device) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::default_output_device, lock)) return status;
    *device = kOutputDevice;
    return kNoError;
}

OsStatus MemoryAudioSystem::devices(std::vector<ObjectId>* devices) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::devices, lock)) return status;
    *devices = {kOutputDevice, kInputDevice};
    // After one tap (100) and one aggregate (101) the list is 40, 41, 101.
    for (const auto& [id, aggregate] : m_aggregates) devices->push_back(id);
    return kNoError;
}

OsStatus MemoryAudioSystem::tap_uid(ObjectId tap, std::string* uid) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::tap_uid, lock)) return status;
    auto found = m_taps.find(tap);
    if (found == m_taps.end()) return kStatusBadObject;
    *uid = found->second.uid;
    return kNoError;
}

OsStatus MemoryAudioSystem::tap_stream_description(ObjectId tap, StreamDescription* description) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::tap_stream_description, lock)) return status;
    if (m_taps.count(tap) == 0) return kStatusBadObject;
    *description = m_tap_format;
    return kNoError;
}

OsStatus MemoryAudioSystem::nominal_sample_rate(ObjectId device, double* rate) {
    std::unique_lock lock(m_mutex);
    if (OsStatus status = enter(Operation::nominal_sample_rate, lock)) return status;
    // Only aggregates have a rate here; the two fixed devices are refused like unknown ids.
    if (m_aggregates.count(device) == 0) return kStatusBadObject;
    *rate = m_tap_format.sample_rate;
    return kNoError;
}

}  // namespace ostrelle::tap::memory
