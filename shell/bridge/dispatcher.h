// The one place where a page's call becomes a command run and its outcome a reply.
//
// Main thread only (invoke, mark_ready, add_plugin). Replies may come from a runtime task thread;
// the caller's Reply marshals them back to the page.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace ostrelle::shell {

// Called exactly once per invocation, from the main thread or from the task that ran the body.
// Every text in the result it gets (values, keys, the error message) is valid UTF-8.
using Reply = std::function<void(Result<Json>)>;
// Runs a command body as one task on the runtime.
using TaskSpawner = std::function<void(std::function<void()>)>;

// A reply as the page's bridge reads it: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string encode_reply(const Result<Json>& result);

class Dispatcher {
public:
    // `states` is handed to every command body with its request.
    Dispatcher(CommandTable app_commands, const PermissionTable& permissions, TaskSpawner spawn,
               std::shared_ptr<const StateRegistry> states);

    // Plugin commands are reached as "plugin:NAME|COMMAND" and only through the permission table.
    void add_plugin(const std::string& name, CommandTable commands);

    // Calls held back until the setup step has returned; then answered in arrival order.
    void invoke(CommandRequest request, Reply reply);
    void mark_ready();
    bool ready() const { return m_ready; }

private:
    void route(CommandRequest request, Reply reply);
    void route_plugin(CommandRequest request, Reply reply);
    void run(const Command& command, CommandRequest request, Reply reply);

    CommandTable m_app_commands;
    const PermissionTable& m_permissions;
    TaskSpawner m_spawn;
    std::shared_ptr<const StateRegistry> m_states;
    std::map<std::string, CommandTable, std::less<>> m_plugins;
    bool m_ready = false;
    std::vector<std::pair<CommandRequest, Reply>> m_waiting;
};

}  // namespace ostrelle::shell
