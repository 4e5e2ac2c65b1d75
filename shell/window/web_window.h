// The application's one window: a GTK window holding a WebKit web view that shows pages from the
// app origin, with the page scripts injected and page messages handed to the bridge.
//
// Closing the window (the window manager's close, gtk_window_close) first runs the page's leave handlers,
// which may ask the user; the window goes only when the page lets it.
//
// Main thread only, including destruction. The toolkit owns the GtkWindow; this object destroys it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/context.h"
#include "window/gobject_ptr.h"

namespace ostrelle::shell {

// The pages' own origin. Never the deep-link scheme.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// The answer to one page message. Main thread only; send() at most once (later calls are ignored).
class PageReply {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PageReply();
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    void send(const std::string& json_text);

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
};

struct WebWindowOptions {
    config::WindowConfig window = config::kMainWindow;
    const std::array<std::uint8_t, config::kWindowIconBytes>* icon_rgba = nullptr;
    std::filesystem::path data_dir;  // website data (IndexedDB, local storage) persists here
    AssetServer assets;
    std::string start_url;                   // where the window opens
    std::vector<std::string> local_origins;  // pages that get the scripts and may send messages
    std::vector<std::string> page_scripts;   // run at document start in local pages
    // A page message: its text and the page's URI when it was sent.
    std::function<void(std::string text, std::string page_uri, std::shared_ptr<PageReply>)> on_message;
    // A navigation to another origin, which is not followed.
    std::function<void(const std::string& uri)> on_external_navigation;
    std::function<void()> on_closed;
    // A new document replaced the page (a load, a reload); never for navigation inside one document.
    std::function<void()> on_document_committed;
    // Started by a WebDriver server ("--automation"): the view may be driven by it.
    bool automation = false;
};

// Opens the toolkit's display (gtk_init_check), before any window is made. Returns false when it cannot.
// Where no session bus can be had, the environment says so from here until WebWindow::create has started
// the engine's processes, which keep it (see web_window.cpp). Main thread, before any window.
bool open_display();

class WebWindow {
public:
    static Result<std::unique_ptr<WebWindow>> create(WebWindowOptions options);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    GtkWindow* gtk_window() const { return m_window; }
    std::string_view label() const { return m_options.window.label; }
    bool is_local(const std::string& uri) const;
    std::string current_uri() const;
    // Calls `body` in the main frame as a function of `number` and `text`; failures are logged by the page's
    // console only. The body stays the same while the values change: the engine compiles a body once and
    // keeps it, where a script holding the values would be a new source, compiled and kept, every time.
    // A text that is not UTF-8 calls nothing and returns false.
    bool call_function(const char* body, std::int64_t number, const std::string& text);

private:
    explicit WebWindow(WebWindowOptions options);
    void build_context();
    void build_view();
    void build_window();
    static void serve_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static gboolean on_page_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);

    WebWindowOptions m_options;
    GObjectPtr<WebKitWebsiteDataManager> m_data_manager;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitUserContentManager> m_content;
    WebKitWebView* m_view = nullptr;  // owned by m_window once packed
    GtkWindow* m_window = nullptr;
    GtkWidget* m_leave_prompt = nullptr;  // the open "leave this page?" question, if any
};

}  // namespace ostrelle::shell
