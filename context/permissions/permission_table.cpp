#include "permissions/permission_table.h"

#include <algorithm>
#include <array>

namespace ostrelle {
namespace {

constexpr std::array<std::string_view, 9> kCorePlugins{"app",       "event", "image",   "menu",  "path",
                                                       "resources", "tray",  "webview", "window"};

bool glob_match(std::string_view glob, std::string_view text) {
    if (glob.empty()) return text.empty();
    if (glob.front() == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (glob_match(glob.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    return !text.empty() && glob.front() == text.front() && glob_match(glob.substr(1), text.substr(1));
}

}  // namespace

Result<WindowPattern> WindowPattern::parse(std::string_view glob) {
    if (glob.empty()) return make_error("empty window pattern");
    for (char c : glob) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '[' || c == ']' || c == '?') {
            return make_error("invalid window pattern \"" + std::string(glob) + "\"");
        }
    }
    WindowPattern pattern;
    pattern.m_glob = std::string(glob);
    return pattern;
}

bool WindowPattern::matches(std::string_view label) const { return glob_match(m_glob, label); }

const std::vector<CommandEntry>* PermissionTable::find(std::string_view plugin, std::string_view command) const {
    std::string key = "plugin:" + std::string(plugin) + "|" + std::string(command);
    auto it = commands.find(key);
    return it == commands.end() ? nullptr : &it->second;
}

std::string PermissionTable::manifest_name(std::string_view plugin) {
    bool core = std::find(kCorePlugins.begin(), kCorePlugins.end(), plugin) != kCorePlugins.end();
    return core ? "core:" + std::string(plugin) : std::string(plugin);
}

std::string PermissionTable::allow_permission(std::string_view plugin, std::string_view command) {
    std::string name(command);
    std::replace(name.begin(), name.end(), '_', '-');
    return manifest_name(plugin) + ":allow-" + name;
}

Result<std::vector<const CommandEntry*>> authorize(const PermissionTable& table, const AccessRequest& request) {
    std::vector<const CommandEntry*> allowed;
    if (const auto* entries = table.find(request.plugin, request.command)) {
        for (const auto& entry : *entries) {
            if (entry.origin != request.origin) continue;
            bool window_ok = std::any_of(entry.windows.begin(), entry.windows.end(), [&](const std::string& w) {
                auto pattern = WindowPattern::parse(w);
                return pattern && pattern.value().matches(request.window_label);
            });
            if (window_ok) allowed.push_back(&entry);
        }
    }
    if (!allowed.empty()) return allowed;
    return make_error(std::string(request.plugin) + "." + std::string(request.command) + " not allowed on window \"" +
                      std::string(request.window_label) + "\" from a " +
                      (request.origin == OriginKind::local ? "local" : "remote") +
                      " page. Permissions associated with this command: " +
                      PermissionTable::allow_permission(request.plugin, request.command));
}

}  // namespace ostrelle
