#include "bridge/dispatcher.h"

#include <string_view>

namespace ostrelle::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

Error not_found(std::string_view name) { return make_error("Command " + std::string(name) + " not found"); }

// A body that throws still answers the page: on a task the exception would otherwise be dropped
// with the task's outcome and the page's promise would never settle.
Result<Json> answer(const CommandBody& body, const CommandRequest& request) {
    try {
        return body(request);
    } catch (const std::exception& failure) {
        return make_error("Command " + request.name + " failed: " + failure.what());
    } catch (...) {
        return make_error("Command " + request.name + " failed");
    }
}

// Replies cross to the page as JSON text, which must be UTF-8, and the encoder throws on any
// other bytes; on a task that exception would be lost and the promise never settle. File names
// and file texts can hold any bytes, so each ill-formed sequence is shown as U+FFFD instead.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence that starts `text` (RFC 3629), or, with
// `well_formed` false, of its longest start that could still have become one (at least 1).
std::size_t next_sequence(std::string_view text, bool& well_formed) {
    auto lead = static_cast<unsigned char>(text[0]);
    well_formed = true;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range; later bytes are always 80..BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        well_formed = false;
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        bool fits = i < text.size();
        if (fits) {
            auto byte = static_cast<unsigned char>(text[i]);
            fits = byte >= (i == 1 ? low : 0x80) && byte <= (i == 1 ? high : 0xBF);
        }
        if (!fits) {
            well_formed = false;
            return i;
        }
    }
    return length;
}

bool is_valid_utf8(std::string_view text) {
    bool well_formed = true;
    for (std::size_t at = 0; at < text.size() && well_formed;) at += next_sequence(text.substr(at), well_formed);
    return well_formed;
}

std::string with_replacement_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool well_formed = true;
        std::size_t length = next_sequence(text.substr(at), well_formed);
        if (well_formed) {
            out.append(text.substr(at, length));
        } else {
            out.append(kReplacementCharacter);
        }
        at += length;
    }
    return out;
}

void make_valid_utf8(std::string& text) {
    if (!is_valid_utf8(text)) text = with_replacement_characters(text);
}

void make_valid_utf8(Json& value) {
    if (value.is_string()) {
        make_valid_utf8(value.get_ref<std::string&>());
    } else if (value.is_array()) {
        for (Json& item : value) make_valid_utf8(item);
    } else if (value.is_object()) {
        bool keys_valid = true;
        for (auto& [key, item] : value.items()) {
            keys_valid = keys_valid && is_valid_utf8(key);
            make_valid_utf8(item);
        }
        if (keys_valid) return;
        // Keys cannot be changed in place; two keys that repair alike keep the later value.
        Json repaired = Json::object();
        for (auto& [key, item] : value.items()) repaired[with_replacement_characters(key)] = std::move(item);
        value = std::move(repaired);
    }
}

Result<Json> encodable(Result<Json> result) {
    if (!result) {
        std::string message = result.error().message;
        make_valid_utf8(message);
        return make_error(std::move(message));
    }
    make_valid_utf8(result.value());
    return result;
}

}  // namespace

std::string encode_reply(const Result<Json>& result) {
    if (result) return Json{{"ok", true}, {"value", result.value()}}.dump();
    return Json{{"ok", false}, {"error", result.error().message}}.dump();
}

Dispatcher::Dispatcher(CommandTable app_commands, const PermissionTable& permissions, TaskSpawner spawn,
                       std::shared_ptr<const StateRegistry> states)
    : m_app_commands(std::move(app_commands)),
      m_permissions(permissions),
      m_spawn(std::move(spawn)),
      m_states(std::move(states)) {}

void Dispatcher::add_plugin(const std::string& name, CommandTable commands) {
    m_plugins.emplace(name, std::move(commands));
}

void Dispatcher::invoke(CommandRequest request, Reply page_reply) {
    // Every answer, whichever path gives it, leaves through here.
    Reply reply = [page_reply = std::move(page_reply)](Result<Json> result) {
        page_reply(encodable(std::move(result)));
    };
    if (!m_ready) {
        m_waiting.emplace_back(std::move(request), std::move(reply));
        return;
    }
    route(std::move(request), std::move(reply));
}

void Dispatcher::mark_ready() {
    m_ready = true;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& [request, reply] : waiting) route(std::move(request), std::move(reply));
}

void Dispatcher::route(CommandRequest request, Reply reply) {
    // Remote pages never get the bridge; refusing here too keeps a leaked call harmless.
    if (request.origin != OriginKind::local) {
        reply(make_error("Command " + request.name + " refused: only the application's own pages may call it"));
        return;
    }
    if (request.name.starts_with(kPluginPrefix)) {
        route_plugin(std::move(request), std::move(reply));
        return;
    }
    const Command* command = m_app_commands.find(request.name);
    if (!command) {
        reply(not_found(request.name));
        return;
    }
    run(*command, std::move(request), std::move(reply));
}

void Dispatcher::route_plugin(CommandRequest request, Reply reply) {
    std::string_view rest = std::string_view(request.name).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
        reply(not_found(request.name));
        return;
    }
    std::string_view plugin = rest.substr(0, bar);
    std::string_view command_name = rest.substr(bar + 1);
    auto allowed = authorize(m_permissions, {plugin, command_name, request.window_label, request.origin});
    if (!allowed) {
        reply(allowed.error());
        return;
    }
    auto table = m_plugins.find(plugin);
    if (table == m_plugins.end()) {
        reply(make_error("plugin " + std::string(plugin) + " not found"));
        return;
    }
    const Command* command = table->second.find(command_name);
    if (!command) {
        reply(not_found(request.name));
        return;
    }
    run(*command, std::move(request), std::move(reply));
}

void Dispatcher::run(const Command& command, CommandRequest request, Reply reply) {
    request.states = m_states;
    if (command.runs_on == RunsOn::main_thread) {
        reply(answer(command.body, request));
        return;
    }
    // The body runs from start to end on one task and may block that worker thread.
    m_spawn([body = command.body, request = std::move(request), reply = std::move(reply)]() {
        reply(answer(body, request));
    });
}

}  // namespace ostrelle::shell
