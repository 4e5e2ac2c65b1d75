#include "window/web_window.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <filesystem>

#include "window/main_thread.h"

namespace ostrelle::shell {
namespace {

constexpr const char* kMessageHandler = "ostrelle";

std::string origin_of(const std::string& uri) {
    auto scheme_end = uri.find("://");
    if (scheme_end == std::string::npos) return uri.substr(0, uri.find(':') + 1);
    auto path_at = uri.find_first_of("/?#", scheme_end + 3);
    return uri.substr(0, path_at);
}

// Navigations that never leave the page: blank documents and in-page data.
bool is_inert_uri(const std::string& uri) {
    return uri.starts_with("about:") || uri.starts_with("data:") || uri.starts_with("blob:");
}

GdkPixbuf* icon_pixbuf(const std::array<std::uint8_t, config::kWindowIconBytes>& rgba) {
    // The pixels are static data, so the pixbuf may borrow them.
    return gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kWindowIconSide,
                                    config::kWindowIconSide, config::kWindowIconSide * 4, nullptr, nullptr);
}

// The view's drawing as build_view sets it: without compositing unless WebKit's own switch forces it.
bool draws_without_compositing() { return g_getenv("WEBKIT_FORCE_COMPOSITING_MODE") == nullptr; }

// Without a session bus, the toolkit's accessibility bridge and the engine each try to start one with
// dbus-launch, a fork of the whole program every time: three in this process before the web process
// starts, more in each engine process. Where none can be had, an address that fails at once says so.
// It can go when the engine and the bridge stop trying to start a bus of their own.
constexpr const char* kSessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kNoSessionBus = "unix:path=/nonexistent/no-session-bus";
bool no_session_bus_marked = false;

// Drawn without compositing, the view never shows a DMA-BUF frame, yet the engine's check for that
// renderer sets up an EGL display (the software driver with LLVM here) before it starts the web
// process. The engine reads its switch once, as the context is made, and no process of its own reads
// it later, so the switch is set only around that and nothing the program starts inherits it.
constexpr const char* kDmabufRendererSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool session_bus_to_be_had() {
    if (g_getenv(kSessionBusVariable)) return true;  // the user's own, whatever it says
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(g_get_user_runtime_dir()) / "bus", error)) return true;
    // With dbus-launch, the first try starts a bus on the display that the later ones find.
    gchar* launcher = g_find_program_in_path("dbus-launch");
    g_free(launcher);
    return launcher != nullptr;
}

// The mark lasts from the toolkit's start until the engine has started its processes, which keep it;
// what the program starts later gets the environment it was given.
void end_no_session_bus_mark() {
    if (!no_session_bus_marked) return;
    g_unsetenv(kSessionBusVariable);
    no_session_bus_marked = false;
}

// One open leave question and the page's dialog it answers.
struct LeavePrompt {
    WebKitScriptDialog* dialog;
    GtkWidget** slot;  // the window's pointer to the question, cleared when it goes
    bool leave = false;
};

GtkWidget* leave_prompt(GtkWindow* parent, WebKitScriptDialog* dialog, GtkWidget** slot) {
    GtkWidget* prompt =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Leave this page?");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(prompt), "Changes you made may not be saved.");
    gtk_window_set_title(GTK_WINDOW(prompt), "Leave this page?");
    gtk_dialog_add_button(GTK_DIALOG(prompt), "_Stay", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(prompt), "_Leave", GTK_RESPONSE_ACCEPT);
    // Staying loses nothing, so a stray Enter stays.
    gtk_dialog_set_default_response(GTK_DIALOG(prompt), GTK_RESPONSE_CANCEL);
    auto* state = new LeavePrompt{webkit_script_dialog_ref(dialog), slot};
    g_signal_connect(prompt, "response", G_CALLBACK(+[](GtkDialog* prompt, gint response, gpointer state) {
                         static_cast<LeavePrompt*>(state)->leave = response == GTK_RESPONSE_ACCEPT;
                         gtk_widget_destroy(GTK_WIDGET(prompt));
                     }),
                     state);
    // Also when the window goes with the question open: the page must get its answer either way.
    g_signal_connect(prompt, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer state_ptr) {
                         auto* state = static_cast<LeavePrompt*>(state_ptr);
                         webkit_script_dialog_confirm_set_confirmed(state->dialog, state->leave);
                         webkit_script_dialog_close(state->dialog);
                         webkit_script_dialog_unref(state->dialog);
                         *state->slot = nullptr;
                         delete state;
                     }),
                     state);
    return prompt;
}

}  // namespace

bool open_display() {
    // GTK brings up GL while it opens an X display, to pick a visual for GL (the software driver on a
    // machine without a GPU): a large part of the start-up, for a view that never draws with it.
    // GTK reads its switch only here, and it is taken back at once, so nothing started later inherits it.
    const bool without_gl = draws_without_compositing() && g_getenv("GDK_GL") == nullptr;
    if (without_gl) g_setenv("GDK_GL", "disable", TRUE);
    if (!session_bus_to_be_had()) {
        g_setenv(kSessionBusVariable, kNoSessionBus, TRUE);
        no_session_bus_marked = true;
    }
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (without_gl) g_unsetenv("GDK_GL");
    if (!opened) end_no_session_bus_mark();
    return opened;
}

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}

PageReply::~PageReply() {
    // The last reference may go on a task thread; WebKit objects are released on the main thread.
    auto* reply = m_reply;
    auto* context = m_context.release();
    auto release = [reply, context] {
        if (reply) webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };
    if (g_main_context_is_owner(g_main_context_default())) {
        release();
    } else {
        post_to_main(release);
    }
}

void PageReply::send(const std::string& json_text) {
    if (!m_reply) return;
    GObjectPtr<JSCValue> value(jsc_value_new_string(m_context.get(), json_text.c_str()));
    webkit_script_message_reply_return_value(m_reply, value.get());
    webkit_script_message_reply_unref(m_reply);
    m_reply = nullptr;
}

WebWindow::WebWindow(WebWindowOptions options) : m_options(std::move(options)) {}

WebWindow::~WebWindow() {
    if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(WebWindowOptions options) {
    if (!options.assets) return make_error("Failed to create window: no asset table");
    std::unique_ptr<WebWindow> window(new WebWindow(std::move(options)));
    window->build_context();
    window->build_view();
    // The load starts the web process, which then starts up while the window is built and shown.
    webkit_web_view_load_uri(window->m_view, window->m_options.start_url.c_str());
    end_no_session_bus_mark();
    window->build_window();
    return window;
}

bool WebWindow::is_local(const std::string& uri) const {
    auto origin = origin_of(uri);
    return std::find(m_options.local_origins.begin(), m_options.local_origins.end(), origin) !=
           m_options.local_origins.end();
}

std::string WebWindow::current_uri() const {
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

bool WebWindow::call_function(const char* body, std::int64_t number, const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "number", g_variant_new_int64(number));
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(m_view, body, -1, g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    return true;
}

void WebWindow::build_context() {
    auto data = m_options.data_dir.string();
    auto cache = (m_options.data_dir / "cache").string();
    const bool without_dmabuf = draws_without_compositing() && g_getenv(kDmabufRendererSwitch) == nullptr;
    if (without_dmabuf) g_setenv(kDmabufRendererSwitch, "1", TRUE);
    m_data_manager.reset(
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                                                 "base-cache-directory", cache.c_str(), nullptr)));
    m_context.reset(webkit_web_context_new_with_website_data_manager(m_data_manager.get()));
    if (without_dmabuf) g_unsetenv(kDmabufRendererSwitch);
    webkit_web_context_register_uri_scheme(m_context.get(), kAppScheme, &WebWindow::serve_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(&WebWindow::on_automation_started), this);
    }
}

void WebWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Ostrelle");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver's new browsing context is our one window: the app never opens a second.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                         return GTK_WIDGET(static_cast<WebWindow*>(self)->m_view);
                     }),
                     self_ptr);
}

void WebWindow::build_view() {
    m_content.reset(webkit_user_content_manager_new());
    for (const auto& source : m_options.page_scripts) {
        // Each script checks the page's origin itself before doing anything (see the bridge script).
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), kMessageHandler, nullptr);
    g_signal_connect(m_content.get(), "script-message-with-reply-received::ostrelle",
                     G_CALLBACK(&WebWindow::on_page_message), this);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager",
                                          m_content.get(), "is-controlled-by-automation",
                                          m_options.automation ? TRUE : FALSE, nullptr));
    auto* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A page left by a full load (a reload, a sign-in, a newer build) must not stay cached with its
    // IndexedDB transactions open: the next page's sign-in restore would wait on them forever and
    // never leave the splash. The client routes inside one document, so the cache saves nothing.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // Drawn without compositing, the view uses less memory at rest and scrolls and types faster on a
    // machine without a GPU, where compositing is software GL (bench/README.md). WebKit's own switch
    // still forces compositing, for a machine whose GPU makes it the better way.
    if (!g_getenv("WEBKIT_FORCE_COMPOSITING_MODE"))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&WebWindow::on_create), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(&WebWindow::on_script_dialog), this);
    // The page agreed to go (or had nothing to ask): only now does the window close.
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         auto* window = static_cast<WebWindow*>(self);
                         if (window->m_window) gtk_widget_destroy(GTK_WIDGET(window->m_window));
                     }),
                     this);
}

void WebWindow::build_window() {
    const auto& config = m_options.window;
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    std::string title(config.title);
    gtk_window_set_title(m_window, title.c_str());
    gtk_window_set_default_size(m_window, config.width, config.height);
    gtk_window_set_position(m_window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_decorated(m_window, config.decorations);
    gtk_window_set_resizable(m_window, config.resizable);
    gtk_window_set_deletable(m_window, config.closable);
    gtk_window_set_keep_above(m_window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(m_window, config.skip_taskbar);
    gtk_window_set_accept_focus(m_window, TRUE);
    if (m_options.icon_rgba) {
        GObjectPtr<GdkPixbuf> icon(icon_pixbuf(*m_options.icon_rgba));
        gtk_window_set_icon(m_window, icon.get());
    }
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    // The window manager's close and the title bar's both arrive here.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* window = static_cast<WebWindow*>(self);
                         window->m_window = nullptr;
                         if (window->m_options.on_closed) window->m_options.on_closed();
                     }),
                     this);
    if (config.maximized) gtk_window_maximize(m_window);
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(m_window));
        if (config.focus) gtk_window_present(m_window);
    }
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<WebWindow*>(self_ptr);
    if (self->m_leave_prompt) {
        gtk_window_present(GTK_WINDOW(self->m_leave_prompt));
        return TRUE;
    }
    // A page that no longer answers could never let the window go.
    if (!webkit_web_view_get_is_web_process_responsive(self->m_view)) return FALSE;
    // The page's leave handlers run first; the view's "close" then ends the window.
    webkit_web_view_try_close(self->m_view);
    return TRUE;
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self_ptr) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    auto* self = static_cast<WebWindow*>(self_ptr);
    if (!self->m_window || self->m_leave_prompt) return FALSE;
    // A dialog window of its own, in the desktop's theme, so it reads alike whatever the page's colours.
    self->m_leave_prompt = leave_prompt(self->m_window, dialog, &self->m_leave_prompt);
    gtk_widget_show_all(self->m_leave_prompt);
    gtk_window_present(GTK_WINDOW(self->m_leave_prompt));
    return TRUE;
}

void WebWindow::serve_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<WebWindow*>(self_ptr);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto answer = self->m_options.assets(path ? path : "/", kAppOrigin);
    auto* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self_ptr) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* self = static_cast<WebWindow*>(self_ptr);
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (self->is_local(uri) || is_inert_uri(uri))) {
        return FALSE;
    }
    // Another origin, or a new window: never shown here, so no remote page reaches a command.
    webkit_policy_decision_ignore(decision);
    bool external = !is_inert_uri(uri) && !self->is_local(uri);
    if (external && self->m_options.on_external_navigation) self->m_options.on_external_navigation(uri);
    return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<WebWindow*>(self_ptr);
    if (event == WEBKIT_LOAD_COMMITTED && self->m_options.on_document_committed) {
        self->m_options.on_document_committed();
    }
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self_ptr) {
    auto* self = static_cast<WebWindow*>(self_ptr);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool external = uri && !is_inert_uri(uri) && !self->is_local(uri);
    if (external && self->m_options.on_external_navigation) self->m_options.on_external_navigation(uri);
    return nullptr;
}

gboolean WebWindow::on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self_ptr) {
    auto* self = static_cast<WebWindow*>(self_ptr);
    auto page_reply = std::make_shared<PageReply>(reply, jsc_value_get_context(message));
    if (!jsc_value_is_string(message)) {
        page_reply->send(R"({"ok":false,"error":"malformed bridge message"})");
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    std::string body = text ? text : "";
    g_free(text);
    if (self->m_options.on_message) self->m_options.on_message(std::move(body), self->current_uri(), page_reply);
    return TRUE;
}

}  // namespace ostrelle::shell
