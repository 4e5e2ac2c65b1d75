// One connection to the PulseAudio server: a threaded main loop and a context on it.
//
// Shared by every PulseAudio backend (microphone input, system-audio tap). Handles built on
// the connection keep it alive through a shared_ptr, so the context outlives its streams.
// Threads: callbacks registered on the context or its streams run on the main loop's thread
// with the loop lock held. Any other thread touches the context only under a Lock.
// Errors come back as "Failed to <operation>: " followed by PulseAudio's own text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <pulse/pulseaudio.h>

#include "base/result.h"

namespace ostrelle::pulse {

class PulseConnection {
public:
    // Starts the main loop and connects the context; blocks until the server answers.
    static Result<std::shared_ptr<PulseConnection>> connect(std::string_view client_name);

    // Disconnects the context, then stops the loop thread, then frees both, in that order.
    // Must not run on the loop's own thread.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return m_context; }

    // The loop lock as a scope.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection) : m_mainloop(connection.m_mainloop) {
            pa_threaded_mainloop_lock(m_mainloop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_mainloop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // PulseAudio's text for the context's last error.
    std::string last_error() const;
    // "Failed to <operation>: <last_error()>".
    Error failure(std::string_view operation) const;

    // With the lock held: waits for the operation to finish and releases it. A null
    // operation (the request could not be sent) is the failure of `operation`.
    Result<void> wait_for(pa_operation* pending, std::string_view operation) const;
    // Wakes a thread blocked in wait_for or in a wait of the caller's own.
    void signal() const { pa_threaded_mainloop_signal(m_mainloop, 0); }
    void wait() const { pa_threaded_mainloop_wait(m_mainloop); }

private:
    PulseConnection() = default;
    Result<void> start(std::string_view client_name);
    Result<void> wait_until_ready();

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_loop_running = false;
};

}  // namespace ostrelle::pulse
