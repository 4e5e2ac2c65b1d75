/*
 * Sets up a threaded main loop with a context on it, and lets other threads block until the server
 * has answered. Waiting follows one pattern: under the loop lock, check a state, sleep in wait(),
 * and check again after a signal from a callback. If a step of start() fails, connect() drops the
 * half-built object, so the destructor copes with whichever parts exist.
 */
#include "pulse/pulse_connection.h"

#include <string>

namespace ostrelle::pulse {
namespace {

void on_context_state(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

Result<std::shared_ptr<PulseConnection>> PulseConnection::connect(std::string_view client_name) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    TRY(connection->start(client_name));
    return connection;
}

Result<void> PulseConnection::start(std::string_view client_name) {
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) return make_error("Failed to create PulseAudio main loop");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), std::string(client_name).c_str());
    if (!m_context) return make_error("Failed to create PulseAudio context");
    // Registered before connecting, so that no state change goes by without a signal.
    pa_context_set_state_callback(m_context, on_context_state, m_mainloop);
    // No autospawn: a missing server is an error to report, not a daemon to start behind our back.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return failure("connect to PulseAudio");
    }
    if (pa_threaded_mainloop_start(m_mainloop) < 0) return make_error("Failed to start PulseAudio main loop");
    // Tells the destructor that there is a loop thread to lock against and to stop.
    m_loop_running = true;
    return wait_until_ready();
}

Result<void> PulseConnection::wait_until_ready() {
    // Held from the state check into wait(), which releases it only while asleep, so a change
    // cannot slip in between. The context may already be ready here, in which case nothing waits.
    Lock lock(*this);
    for (;;) {
        pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) return {};
        if (!PA_CONTEXT_IS_GOOD(state)) return failure("connect to PulseAudio");
        wait();
    }
}

PulseConnection::~PulseConnection() {
    if (m_context) {
        if (m_loop_running) {
            Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        } else {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
    }
    // The lock scope above has ended by now: stopping joins the loop thread, which needs the lock
    // to finish.
    if (m_loop_running) pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) pa_context_unref(m_context);
    if (m_mainloop) pa_threaded_mainloop_free(m_mainloop);
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(m_context)); }

Error PulseConnection::failure(std::string_view operation) const {
    return make_error("Failed to " + std::string(operation) + ": " + last_error());
}

Result<void> PulseConnection::wait_for(pa_operation* pending, std::string_view operation) const {
    if (!pending) return failure(operation);
    while (pa_operation_get_state(pending) == PA_OPERATION_RUNNING) wait();
    // Read before the unref, which may free the operation. A cancelled operation also leaves the
    // loop and counts as a failure.
    bool done = pa_operation_get_state(pending) == PA_OPERATION_DONE;
    pa_operation_unref(pending);
    if (!done) return failure(operation);
    return {};
}

}  // namespace ostrelle::pulse
