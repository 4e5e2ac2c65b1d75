#include "bridge/dispatcher.h"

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

}  // namespace

Dispatcher::Dispatcher(CommandTable app_commands, const PermissionTable& permissions, TaskSpawner spawn,
                       std::shared_ptr<const StateRegistry> states)
    : m_app_commands(std::move(app_commands)), m_permissions(permissions), m_spawn(std::move(spawn)),
      m_states(std::move(states)) {}

void Dispatcher::add_plugin(const std::string& name, CommandTable commands) {
    m_plugins.emplace(name, std::move(commands));
}

void Dispatcher::invoke(CommandRequest request, Reply reply) {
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
