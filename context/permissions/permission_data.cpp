// The resolved capability of the "main" window and the catalogue of the plugins' permissions.
#include <initializer_list>

#include "config/deployment.h"
#include "permissions/permission_table.h"

namespace ostrelle {
namespace {

using Names = std::initializer_list<const char*>;

// Links the entries made by allow() to the scope that add_scopes() stores under the same number.
// It must not be 0, which allow() uses as its default for a grant without a command scope.
constexpr int kScopeFsExists = 1;
constexpr int kScopeOpenerUrl = 2;

// The window plugin's default set: queries plus the internal maximize toggle.
const Names kWindowDefault{"available_monitors",
                           "current_monitor",
                           "cursor_position",
                           "get_all_windows",
                           "inner_position",
                           "inner_size",
                           "internal_toggle_maximize",
                           "is_closable",
                           "is_decorated",
                           "is_enabled",
                           "is_focused",
                           "is_fullscreen",
                           "is_maximizable",
                           "is_maximized",
                           "is_minimizable",
                           "is_minimized",
                           "is_resizable",
                           "is_visible",
                           "monitor_from_point",
                           "outer_position",
                           "outer_size",
                           "primary_monitor",
                           "scale_factor",
                           "theme",
                           "title"};

// The window commands outside the default set. This list only feeds the catalogue; the capability
// grants four of them by name, so adding a command here does not allow it.
const Names kWindowOther{"center",
                         "close",
                         "create",
                         "destroy",
                         "hide",
                         "maximize",
                         "minimize",
                         "request_user_attention",
                         "set_always_on_bottom",
                         "set_always_on_top",
                         "set_background_color",
                         "set_badge_count",
                         "set_badge_label",
                         "set_closable",
                         "set_content_protected",
                         "set_cursor_grab",
                         "set_cursor_icon",
                         "set_cursor_position",
                         "set_cursor_visible",
                         "set_decorations",
                         "set_effects",
                         "set_enabled",
                         "set_focus",
                         "set_fullscreen",
                         "set_icon",
                         "set_ignore_cursor_events",
                         "set_max_size",
                         "set_maximizable",
                         "set_min_size",
                         "set_minimizable",
                         "set_overlay_icon",
                         "set_position",
                         "set_progress_bar",
                         "set_resizable",
                         "set_shadow",
                         "set_size",
                         "set_size_constraints",
                         "set_skip_taskbar",
                         "set_title",
                         "set_title_bar_style",
                         "set_visible_on_all_workspaces",
                         "show",
                         "start_dragging",
                         "start_resize_dragging",
                         "toggle_maximize",
                         "unmaximize",
                         "unminimize"};

// This list serves both as the grant and as the catalogue entry, so a name added here is allowed
// and described at once. The same holds for the tray, image, path and event lists.
const Names kMenu{"new",
                  "append",
                  "prepend",
                  "insert",
                  "remove",
                  "remove_at",
                  "items",
                  "get",
                  "popup",
                  "create_default",
                  "set_as_app_menu",
                  "set_as_window_menu",
                  "text",
                  "set_text",
                  "is_enabled",
                  "set_enabled",
                  "set_accelerator",
                  "set_as_windows_menu_for_nsapp",
                  "set_as_help_menu_for_nsapp",
                  "is_checked",
                  "set_checked",
                  "set_icon"};
const Names kTray{"new",
                  "get_by_id",
                  "remove_by_id",
                  "set_icon",
                  "set_menu",
                  "set_tooltip",
                  "set_title",
                  "set_visible",
                  "set_temp_dir_path",
                  "set_icon_as_template",
                  "set_show_menu_on_left_click"};
const Names kImage{"new", "from_bytes", "from_path", "rgba", "size"};
const Names kPath{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"};
// Granted in full and also the manifest's default set; the manifest adds four further app commands
// that are not granted.
const Names kAppDefault{"name", "version", "shell_version"};
const Names kEvent{"listen", "unlisten", "emit", "emit_to"};
const Names kWebviewDefault{"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};
// Used only for the grant. "exists" is absent because resolve_capability() grants it separately,
// once with a scope and once without.
const Names kFsDefault{"mkdir",
                       "read_dir",
                       "read_file",
                       "read_text_file",
                       "read_text_file_lines",
                       "read_text_file_lines_next",
                       "scope-app-index",
                       "scope-app-recursive"};

// Adds one entry per command under a key such as "plugin:window|close". Entries are appended, so a
// repeated grant adds a second entry beside the first, and a command can hold entries with
// different scopes.
void allow(PermissionTable& table, const char* plugin, Names commands, int scope_id = 0) {
    for (const char* command : commands) {
        // Declared inside the loop because each entry is moved into the table at the end of the
        // pass.
        CommandEntry entry;
        // The same text as the label of config::kMainWindow; renaming the window there means
        // changing it here as well.
        entry.windows = {"main"};
        entry.origin = OriginKind::local;
        entry.scope_id = scope_id;
        table.commands["plugin:" + std::string(plugin) + "|" + command].push_back(std::move(entry));
    }
}

// The capability: the core default sets, the window defaults again, four window actions and the
// plugins' grants. Nothing is denied.
void resolve_capability(PermissionTable& table) {
    allow(table, "app", kAppDefault);
    allow(table, "event", kEvent);
    allow(table, "image", kImage);
    allow(table, "menu", kMenu);
    allow(table, "path", kPath);
    allow(table, "resources", {"close"});
    allow(table, "tray", kTray);
    allow(table, "webview", kWebviewDefault);
    allow(table, "window", kWindowDefault);
    // After this second pass each default window command holds two equal entries, for example
    // under "plugin:window|title".
    allow(table, "window", kWindowDefault);
    // All four come from kWindowOther, so each gets just one entry.
    allow(table, "window", {"close", "minimize", "start_dragging", "toggle_maximize"});
    allow(table, "deep-link", {"get_current"});
    allow(table, "fs", kFsDefault);
    allow(table, "fs", {"exists"});
    // The second entry for "exists": the list now holds scope 0 first and kScopeFsExists after it.
    allow(table, "fs", {"exists"}, kScopeFsExists);
    allow(table, "log", {"log"});
    allow(table, "opener", {"open_url", "reveal_item_in_dir"});
    // "open_url" likewise ends up with two entries, unscoped and then scoped, while
    // "reveal_item_in_dir" keeps only the unscoped one.
    allow(table, "opener", {"open_url"}, kScopeOpenerUrl);
    allow(table, "updater", {"check", "download", "download_and_install", "install"});
    // "exit" is in the process manifest but gets no entry here, as do the dialog commands.
    allow(table, "process", {"restart"});
}

void add_scopes(PermissionTable& table) {
    // The variable is stored as plain text; nothing here expands it. The second list of the scope
    // stays empty.
    table.command_scopes[kScopeFsExists] = Scope{{{"path", "$APPDATA/*"}}, {}};
    // The suffix is joined directly to the origin, so the constant must not end in a slash, or the
    // pattern would hold two. The second pattern repeats the host and port of config::kDevUrl and
    // has to follow any change there.
    table.command_scopes[kScopeOpenerUrl] =
        Scope{{{"url", std::string(config::deployment::kWebAppOrigin) + "/*"}, {"url", "http://localhost:3000/*"}}, {}};
    // Global scopes are keyed by plugin name rather than by number. The empty one still creates an
    // entry for "fs".
    table.global_scopes["fs"] = Scope{};
    // Covers mail and telephone links as well, which the command scope above does not list.
    table.global_scopes["opener"] =
        Scope{{{"url", "mailto:*"}, {"url", "tel:*"}, {"url", "http://*"}, {"url", "https://*"}}, {}};
}

// Works on its own copy, so the command name stays intact for the descriptions: "read_text_file"
// becomes "read-text-file".
std::string kebab(std::string name) {
    for (char& c : name) c = c == '_' ? '-' : c;
    return name;
}

// One allow and one deny permission per command, as every manifest of the shell's plugins has.
Manifest command_manifest(std::string name, std::initializer_list<Names> command_groups, Names defaults) {
    // The groups are flattened in the order given, with the allow permission before the deny one.
    // A single command "close" yields "allow-close" and "deny-close".
    Manifest manifest;
    manifest.name = std::move(name);
    for (Names group : command_groups) {
        for (const char* command : group) {
            // The identifier is in kebab form while the description keeps the underscores:
            // "allow-get-current" goes with "get_current".
            manifest.permissions.push_back(
                {"allow-" + kebab(command),
                 std::string("Enables the ") + command + " command without any pre-configured scope."});
            manifest.permissions.push_back(
                {"deny-" + kebab(command),
                 std::string("Denies the ") + command + " command without any pre-configured scope."});
        }
    }
    // Only identifiers are stored, and nothing checks them against the groups. A caller must
    // therefore list each default command in a group too, or the set would name a permission the
    // manifest does not have.
    for (const char* command : defaults) manifest.default_set.push_back("allow-" + kebab(command));
    return manifest;
}

void add_manifests(PermissionTable& table) {
    // Has no permissions of its own, only references such as "core:app:default". Each of the nine
    // names needs a matching "core:" manifest below; the link is plain text and is not checked
    // here.
    Manifest core;
    core.name = "core";
    for (const char* plugin : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
        core.default_set.push_back(std::string("core:") + plugin + ":default");
    }
    table.manifests.push_back(std::move(core));
    // Three default commands and four others make seven, so this manifest has 14 permissions and a
    // default set of three.
    table.manifests.push_back(command_manifest(
        "core:app", {kAppDefault, {"app_show", "app_hide", "default_window_icon", "set_app_theme"}}, kAppDefault));
    table.manifests.push_back(command_manifest("core:event", {kEvent}, kEvent));
    table.manifests.push_back(command_manifest("core:image", {kImage}, kImage));
    table.manifests.push_back(command_manifest("core:menu", {kMenu}, kMenu));
    table.manifests.push_back(command_manifest("core:path", {kPath}, kPath));
    table.manifests.push_back(command_manifest("core:resources", {{"close"}}, {"close"}));
    table.manifests.push_back(command_manifest("core:tray", {kTray}, kTray));
    // Four default commands plus twelve others give 32 permissions. None of the twelve is granted
    // by resolve_capability().
    table.manifests.push_back(
        command_manifest("core:webview",
                         {kWebviewDefault,
                          {"create_webview", "create_webview_window", "print", "reparent", "set_webview_focus",
                           "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
                           "webview_hide", "webview_show", "clear_all_browsing_data"}},
                         kWebviewDefault));
    // 25 default commands and 47 others give 144 permissions. The default set holds only the 25;
    // the four extra window grants are not reflected in it.
    table.manifests.push_back(command_manifest("core:window", {kWindowDefault, kWindowOther}, kWindowDefault));
    // From here on the names carry no "core:" prefix, and the core default set does not refer to
    // them.
    table.manifests.push_back(
        command_manifest("deep-link", {{"get_current", "register", "unregister", "is_registered"}}, {"get_current"}));
    // Catalogued with an empty default set.
    table.manifests.push_back(command_manifest("dialog", {{"open", "save", "message", "ask", "confirm"}}, {}));
    // Lists 25 commands, hence 50 permissions, with an empty default set. The actual file grants
    // are made by name in resolve_capability(), not through this manifest.
    table.manifests.push_back(command_manifest("fs",
                                               {{"copy_file",
                                                 "create",
                                                 "exists",
                                                 "fstat",
                                                 "ftruncate",
                                                 "lstat",
                                                 "mkdir",
                                                 "open",
                                                 "read",
                                                 "read_dir",
                                                 "read_file",
                                                 "read_text_file",
                                                 "read_text_file_lines",
                                                 "read_text_file_lines_next",
                                                 "remove",
                                                 "rename",
                                                 "seek",
                                                 "size",
                                                 "stat",
                                                 "truncate",
                                                 "unwatch",
                                                 "watch",
                                                 "write",
                                                 "write_file",
                                                 "write_text_file"}},
                                               {}));
    table.manifests.push_back(command_manifest("log", {{"log"}}, {"log"}));
    table.manifests.push_back(command_manifest("opener", {{"open_url", "open_path", "reveal_item_in_dir"}},
                                               {"open_url", "reveal_item_in_dir"}));
    // The default set is empty here too; "restart" is granted directly.
    table.manifests.push_back(command_manifest("process", {{"exit", "restart"}}, {}));
    table.manifests.push_back(command_manifest("updater", {{"check", "download", "install", "download_and_install"}},
                                               {"check", "download", "install", "download_and_install"}));
}

}  // namespace

const PermissionTable& permission_table() {
    // Built on the first call. The language runs this initialisation once even if several threads
    // arrive together, and the table is const afterwards. Its address stays the same until exit,
    // so build_context() can keep a pointer to it.
    static const PermissionTable table = [] {
        PermissionTable built;
        // The three steps fill separate members and could run in any order, but the first two must
        // use the same scope numbers.
        resolve_capability(built);
        add_scopes(built);
        add_manifests(built);
        return built;
    }();
    return table;
}

}  // namespace ostrelle
