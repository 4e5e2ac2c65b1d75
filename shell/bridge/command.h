// One named command the page can invoke, and the table the dispatcher matches names against.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "permissions/permission_table.h"
#include "state/state_registry.h"

namespace ostrelle::shell {

using Json = nlohmann::json;

// Where a command body runs. Toolkit calls (window, events) must stay on the main thread;
// everything else runs as one task on the runtime.
enum class RunsOn { runtime, main_thread };

struct CommandRequest {
    std::string name;  // as the page sent it, e.g. "list_audio_devices" or "plugin:window|close"
    Json args = Json::object();
    std::string window_label;
    OriginKind origin = OriginKind::remote;
    // The application's shared states; the dispatcher attaches them before the body runs. The default
    // keeps braced requests that leave it out free of warnings.
    std::shared_ptr<const StateRegistry> states = nullptr;
};

// The outcome goes to the page: a value resolves its promise, an error rejects it with the message
// as a plain JSON string.
using CommandBody = std::function<Result<Json>(const CommandRequest&)>;

struct Command {
    RunsOn runs_on = RunsOn::runtime;
    CommandBody body;
};

// Exact, case-sensitive names. Read-only once the application is built.
class CommandTable {
public:
    // Returns false when the name is taken; the first registration stays.
    bool add(std::string name, Command command);
    const Command* find(std::string_view name) const;
    std::size_t size() const { return m_commands.size(); }

private:
    std::map<std::string, Command, std::less<>> m_commands;
};

// Argument extraction by camelCase key. A missing or mistyped value names the key and the command.
Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command);
Result<std::int64_t> integer_arg(const Json& args, std::string_view key, std::string_view command);
Result<Json> json_arg(const Json& args, std::string_view key, std::string_view command);

// State injection: the shared state of type T that the setup step registered. A missing one names
// the command's parameter and the command.
template <typename T>
Result<std::shared_ptr<T>> injected_state(const CommandRequest& request, std::string_view parameter) {
    if (!request.states) return StateRegistry::not_managed(parameter, request.name);
    return request.states->get<T>(parameter, request.name);
}

}  // namespace ostrelle::shell
