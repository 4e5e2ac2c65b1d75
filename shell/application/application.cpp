#include "application/application.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "core_plugins/core_plugins.h"
#include "dirs/app_dirs.h"
#include "page_scripts/page_scripts.h"
#include "process/process.h"
#include "window/main_thread.h"

namespace ostrelle::shell {
namespace {

constexpr const char* kCorePluginsWithoutWork[] = {"menu", "tray", "image", "resources", "webview"};

std::string random_token() {
    std::random_device device;
    std::string token;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[device() % 16];
    return token;
}

// Emits into the app's event hub from any thread, through the main loop.
class ShellAppHandle final : public AppHandle {
public:
    ShellAppHandle(std::weak_ptr<App*> app, EventHub* events) : m_app(std::move(app)), m_events(events) {}

    Result<void> emit(std::string_view event, std::string json_payload) override {
        if (m_app.expired()) return make_error("Failed to emit event: the application has ended");
        if (!is_valid_event_name(event)) return make_error("Failed to emit event: invalid name");
        post_to_main([app = m_app, events = m_events, name = std::string(event), payload = std::move(json_payload)] {
            if (app.lock()) events->emit(name, "", payload);
        });
        return {};
    }

private:
    std::weak_ptr<App*> m_app;
    EventHub* m_events;  // owned by the app; only touched on the main thread while the app lives
};

void open_in_system_browser(const std::string& uri) {
    if (!opens_in_system_browser(uri)) {
        spdlog::warn("Refused to open a navigation outside the app: only http, https, mailto and tel are handed over");
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        spdlog::warn("Failed to open {} in the system browser: {}", uri, error ? error->message : "unknown");
        g_clear_error(&error);
    }
}

}  // namespace

bool opens_in_system_browser(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(uri.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Builder& Builder::plugin(Plugin plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupStep step) {
    m_setup = std::move(step);
    return *this;
}

Builder& Builder::invoke_handler(CommandTable commands) {
    m_commands = std::move(commands);
    return *this;
}

Builder& Builder::task_spawner(TaskSpawner spawn) {
    m_spawn = std::move(spawn);
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppContext context) {
    if (!m_spawn) return make_error("no task runtime given to the shell");
    if (!open_display()) return make_error("Failed to initialise GTK: cannot open the display");
    for (auto& plugin : m_plugins) {
        if (!plugin.start) continue;
        if (auto started = plugin.start(context); !started) {
            return make_error("Failed to start plugin " + plugin.name + ": " + started.error().message);
        }
    }
    std::unique_ptr<App> app(new App(std::move(context), std::move(m_setup)));
    app->install_dispatcher(std::move(m_commands), m_plugins, std::move(m_spawn));
    return app;
}

App::App(AppContext context, SetupStep setup)
    : m_context(std::move(context)),
      m_setup(std::move(setup)),
      m_token(random_token()),
      m_alive(std::make_shared<App*>(this)) {
    m_events = std::make_unique<EventHub>(
        [this](std::int64_t handler, const std::string& argument) { deliver_callback(handler, argument); });
    m_handle = std::make_shared<ShellAppHandle>(m_alive, m_events.get());
}

App::~App() {
    m_alive.reset();
    m_window.reset();
}

void App::install_dispatcher(CommandTable program_commands, std::vector<Plugin>& plugins, TaskSpawner spawn) {
    m_dispatcher =
        std::make_unique<Dispatcher>(std::move(program_commands), *m_context.permissions, std::move(spawn), m_states);
    m_dispatcher->add_plugin("event", m_events->commands());
    auto lookup = [this](std::string_view label) -> GtkWindow* {
        return m_window && m_window->label() == label ? m_window->gtk_window() : nullptr;
    };
    const auto& window = config::kMainWindow;
    m_dispatcher->add_plugin("window", window_commands(lookup, {window.maximizable, window.minimizable}));
    m_dispatcher->add_plugin("app", app_commands(m_context.package.name, m_context.package.version));
    m_dispatcher->add_plugin("path", path_commands());
    for (const char* plugin : kCorePluginsWithoutWork) {
        m_dispatcher->add_plugin(plugin, unavailable_commands(*m_context.permissions, plugin));
    }
    PluginHost host{m_handle, [alive = std::weak_ptr<App*>(m_alive)](std::int64_t channel, std::string message) {
                        post_to_main([alive, channel, message = std::move(message)] {
                            if (auto app = alive.lock()) (*app)->deliver_callback(channel, message);
                        });
                    }};
    for (auto& plugin : plugins) {
        m_dispatcher->add_plugin(plugin.name, std::move(plugin.commands));
        for (auto& script : plugin.page_scripts) m_plugin_scripts.push_back(std::move(script));
        if (plugin.attach) plugin.attach(host);
    }
}

Result<void> App::run() {
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
            static_cast<App*>(self)->on_ready();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    if (m_run_error) return *m_run_error;
    return {};
}

void App::fail(Error error) {
    m_run_error = std::move(error);
    gtk_main_quit();
}

void App::on_ready() {
    if (auto created = create_window(); !created) return fail(created.error());
    if (m_setup) {
        if (auto done = m_setup(*this); !done) return fail(make_error("setup step failed: " + done.error().message));
    }
    m_dispatcher->mark_ready();
}

Result<void> App::create_window() {
    WebWindowOptions options;
    options.window = config::kMainWindow;
    options.icon_rgba = m_context.icon_rgba;
    options.data_dir = app_data_dir();
    options.assets = m_context.assets;
    options.local_origins = {kAppOrigin};
    if (config::kUseDevServer) {
        options.local_origins.push_back(m_context.dev_url.origin());
        options.start_url = std::string(config::kDevUrl);
    } else {
        options.start_url = std::string(kAppOrigin) + "/" + std::string(config::kMainWindow.url);
    }
    options.page_scripts = {bridge_script(m_token, config::kMainWindow.label, options.local_origins),
                            std::string(kDragRegionScript)};
    options.page_scripts.insert(options.page_scripts.end(), m_plugin_scripts.begin(), m_plugin_scripts.end());
    options.on_message = [this](const std::string& text, const std::string& uri,
                                const std::shared_ptr<PageReply>& reply) { on_page_message(text, uri, reply); };
    options.on_external_navigation = open_in_system_browser;
    options.on_closed = [] { gtk_main_quit(); };
    options.on_document_committed = [this] { m_events->drop_listeners(); };
    if (auto arguments = plugins::own_arguments()) {
        const auto& list = arguments.value();
        options.automation = std::find(list.begin() + 1, list.end(), "--automation") != list.end();
    }
    auto window = WebWindow::create(std::move(options));
    if (!window) return window.error();
    m_window = std::move(window).value();
    return {};
}

void App::on_page_message(const std::string& text, const std::string& page_uri,
                          const std::shared_ptr<PageReply>& reply) {
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("token", "") != m_token || !message.contains("cmd") ||
        !message["cmd"].is_string()) {
        reply->send(encode_reply(make_error("refused: not a message of this application's bridge")));
        return;
    }
    CommandRequest request;
    request.name = message["cmd"].get<std::string>();
    request.args = message.value("args", Json::object());
    request.window_label = std::string(m_window->label());
    request.origin = m_window->is_local(page_uri) ? OriginKind::local : OriginKind::remote;
    m_dispatcher->invoke(std::move(request), [reply](const Result<Json>& result) {
        post_to_main([reply, text = encode_reply(result)] { reply->send(text); });
    });
}

void App::deliver_callback(std::int64_t handler, const std::string& argument_json) {
    if (!m_window || !m_window->is_local(m_window->current_uri())) return;
    // The argument crosses as JSON text and is parsed in the page: a script with it written in would be
    // a new source for every event, and the engine keeps each source it compiled (an audio chunk's bytes
    // are tens of kilobytes of it).
    if (!m_window->call_function(
            "window.__OSTRELLE_BRIDGE__&&window.__OSTRELLE_BRIDGE__.__runCallback(number,JSON.parse(text));", handler,
            argument_json)) {
        spdlog::warn("Dropped a callback for the page: its argument is not UTF-8");
    }
}

}  // namespace ostrelle::shell
