// Listeners that pages registered through "plugin:event|listen", and delivery of emitted events.
//
// Main thread only: listen/unlisten come from main-thread commands, and emit() is reached from other
// threads only through the application handle, which posts to the main thread first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"

namespace ostrelle::shell {

// Calls the page callback `handler` with `argument_json` (already JSON text).
using CallbackSink = std::function<void(std::int64_t handler, const std::string& argument_json)>;

class EventHub {
public:
    explicit EventHub(CallbackSink sink) : m_sink(std::move(sink)) {}

    // Returns the event id the page later passes to unlisten.
    std::int64_t listen(std::string event, std::string target_label, std::int64_t handler);
    // Returns false when no such listener exists.
    bool unlisten(std::string_view event, std::int64_t event_id);

    // Each listener of `event` whose target matches receives {event, id, payload}.
    // An empty target label means "every window".
    void emit(std::string_view event, std::string_view target_label, std::string_view payload_json);

    // The page's document was replaced (a load or a reload): its listeners end with it. The next
    // document numbers its callbacks from 1 again, so a kept listener would call one of them.
    void drop_listeners() { m_listeners.clear(); }

    std::size_t listener_count() const { return m_listeners.size(); }

    // The event-plugin commands ("listen", "unlisten", "emit", "emit_to") over this hub.
    CommandTable commands();

private:
    struct Listener {
        std::string event;
        std::string target_label;  // empty: any
        std::int64_t id;
        std::int64_t handler;
    };

    CallbackSink m_sink;
    std::vector<Listener> m_listeners;
    std::int64_t m_next_id = 1;
};

// Event names are non-empty and made of letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace ostrelle::shell
