/*
 * Keeps the listeners that pages register and passes each emitted event to those that match. A
 * command body checks the event name and reads the target, then calls the hub's method of the same
 * purpose; emit builds one JSON argument per matching listener and hands it to the sink with the
 * page's handler number. An empty label, on the listener or on the event, stands for no
 * restriction. The list has no lock, so the commands are bound to the main thread.
 */
#include "events/event_hub.h"

#include <algorithm>
#include <cctype>

namespace ostrelle::shell {
namespace {

// Target forms the page may send: a label string, or {kind: "Any" | "Window" | "WebviewWindow", label}.
std::string target_label_of(const Json& target) {
    // Only the label is used, so "main" and {kind: "Window", label: "main"} mean the same. A
    // target of any other shape gives an empty label, which matches everyone.
    if (target.is_string()) return target.get<std::string>();
    if (target.is_object()) {
        auto label = target.find("label");
        if (label != target.end() && label->is_string()) return label->get<std::string>();
    }
    return {};
}

// Shared by all four commands, so a name that could never be registered is refused on emit and
// unlisten too, with the command named in the error.
Result<std::string> event_arg(const Json& args, std::string_view command) {
    auto event = TRY(string_arg(args, "event", command));
    if (!is_valid_event_name(event)) {
        return make_error("invalid args `event` for command `" + std::string(command) +
                          "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return event;
}

// Returns JSON text, not a value, because emit pastes it into the message as it is. A missing
// payload becomes null, so the message stays valid JSON.
std::string payload_text(const Json& args) {
    auto payload = args.find("payload");
    return payload == args.end() ? "null" : payload->dump();
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
    // The empty check is needed because all_of is true for an empty range. The cast matters as
    // well: isalnum is undefined for negative values, which bytes of non-ASCII text can have as
    // plain char.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::int64_t EventHub::listen(std::string event, std::string target_label, std::int64_t handler) {
    // Ids are never reused, even after drop_listeners, so a late unlisten from an earlier document
    // cannot remove a newer listener.
    std::int64_t id = m_next_id++;
    m_listeners.push_back({std::move(event), std::move(target_label), id, handler});
    return id;
}

bool EventHub::unlisten(std::string_view event, std::int64_t event_id) {
    // Both the id and the event must match: id 3 registered for "saved" is not removed by a call
    // naming "closed".
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                           [&](const Listener& l) { return l.id == event_id && l.event == event; });
    if (it == m_listeners.end()) return false;
    m_listeners.erase(it);
    return true;
}

void EventHub::emit(std::string_view event, std::string_view target_label, std::string_view payload_json) {
    // Dumping the name adds the quotes and any escapes, and doing it before the loop saves
    // repeating it for each listener.
    std::string name = Json(std::string(event)).dump();
    // Copy first: a callback may unlisten, and delivery must not see a half-changed list.
    auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        if (listener.event != event) continue;
        // An event sent to "main" reaches listeners registered for "main" or for no label, but not
        // those for "settings". With an empty target it reaches all three.
        bool target_ok = target_label.empty() || listener.target_label.empty() || listener.target_label == target_label;
        if (!target_ok) continue;
        // Listener 7 of "saved" with payload true receives
        // {"event":"saved","id":7,"payload":true}.
        std::string argument = "{\"event\":" + name + ",\"id\":" + std::to_string(listener.id) +
                               ",\"payload\":" + std::string(payload_json) + "}";
        m_sink(listener.handler, argument);
    }
}

// The bodies capture this hub by pointer, so it must stay at the same address and outlive the
// table returned here.
CommandTable EventHub::commands() {
    CommandTable table;
    table.add("listen", {RunsOn::main_thread, [this](const CommandRequest& request) -> Result<Json> {
                             auto event = TRY(event_arg(request.args, "listen"));
                             auto handler = TRY(integer_arg(request.args, "handler", "listen"));
                             // Without a target this is a JSON null, which gives an empty label:
                             // the listener then hears the event whichever window it is sent to.
                             auto target = request.args.value("target", Json());
                             return Json(listen(std::move(event), target_label_of(target), handler));
                         }});
    table.add("unlisten", {RunsOn::main_thread, [this](const CommandRequest& request) -> Result<Json> {
                               auto event = TRY(event_arg(request.args, "unlisten"));
                               auto id = TRY(integer_arg(request.args, "eventId", "unlisten"));
                               // The result is dropped on purpose of the reply: removing a
                               // listener that is already gone still answers null, not an error.
                               unlisten(event, id);
                               return Json();
                           }});
    table.add("emit", {RunsOn::main_thread, [this](const CommandRequest& request) -> Result<Json> {
                           auto event = TRY(event_arg(request.args, "emit"));
                           emit(event, "", payload_text(request.args));
                           return Json();
                       }});
    table.add("emit_to", {RunsOn::main_thread, [this](const CommandRequest& request) -> Result<Json> {
                              auto event = TRY(event_arg(request.args, "emit_to"));
                              // Unlike in listen, the target is required here, and leaving it out
                              // is an error.
                              auto target = TRY(json_arg(request.args, "target", "emit_to"));
                              std::string label = target_label_of(target);
                              // An "Any" target without a label reaches everyone; name a window to narrow it.
                              emit(event, label, payload_text(request.args));
                              return Json();
                          }});
    return table;
}

}  // namespace ostrelle::shell
