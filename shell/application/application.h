// The desktop shell: a builder that collects plugins, the setup step and the command table, and the
// application it builds, which runs the event loop on the main thread.
//
// Main thread only, except handle(), whose emit() any thread may call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.h"
#include "bridge/dispatcher.h"
#include "bridge/plugin.h"
#include "config/context.h"
#include "events/event_hub.h"
#include "state/state_registry.h"
#include "window/web_window.h"

namespace ostrelle::shell {

// A navigation of the window to another origin is never followed. It is handed to the system's
// handler only for the schemes the opener's global scope allows, so a page cannot launch a file: or
// custom-scheme address through it.
bool opens_in_system_browser(std::string_view uri);

class App;
// Runs once, on the main thread, right after the window exists. A failure ends the run.
using SetupStep = std::function<Result<void>(App&)>;

class Builder {
public:
    // Plugins start in the order they are registered here.
    Builder& plugin(Plugin plugin);
    Builder& setup(SetupStep step);
    Builder& invoke_handler(CommandTable commands);
    // Where command bodies run; the program passes its task runtime.
    Builder& task_spawner(TaskSpawner spawn);

    // Initialises the toolkit and starts the plugins. Fails when there is no display or a plugin fails.
    Result<std::unique_ptr<App>> build(AppContext context);

private:
    std::vector<Plugin> m_plugins;
    SetupStep m_setup;
    CommandTable m_commands;
    TaskSpawner m_spawn;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop until the window closes, or returns the error that ended it.
    Result<void> run();

    // Registered in the setup step; the dispatcher hands them to every command.
    StateRegistry& states() { return *m_states; }
    const AppContext& context() const { return m_context; }
    // Emits to every listening page. The handle stays valid after the app is gone (emits then fail).
    std::shared_ptr<AppHandle> handle() const { return m_handle; }

private:
    friend class Builder;
    App(AppContext context, SetupStep setup);
    void install_dispatcher(CommandTable program_commands, std::vector<Plugin>& plugins, TaskSpawner spawn);

    void on_ready();
    Result<void> create_window();
    void on_page_message(const std::string& text, const std::string& page_uri, const std::shared_ptr<PageReply>& reply);
    void deliver_callback(std::int64_t handler, const std::string& argument_json);
    void fail(Error error);

    AppContext m_context;
    SetupStep m_setup;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<EventHub> m_events;
    std::unique_ptr<WebWindow> m_window;
    // Shared with running commands, which may outlive the app by the rest of their body.
    std::shared_ptr<StateRegistry> m_states = std::make_shared<StateRegistry>();
    std::vector<std::string> m_plugin_scripts;
    std::string m_token;  // this run's bridge secret
    std::optional<Error> m_run_error;
    std::shared_ptr<App*> m_alive;  // weak references from other threads check this first
    std::shared_ptr<AppHandle> m_handle;
};

}  // namespace ostrelle::shell
