// Which plugin commands pages may call: the one capability resolved against the plugins' manifests.
//
// Read-only data built on first use; any thread may read it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle {

enum class OriginKind { local, remote };

// A window-label pattern: '*' matches any run of characters, everything else matches itself.
class WindowPattern {
public:
    static Result<WindowPattern> parse(std::string_view glob);
    bool matches(std::string_view label) const;
    const std::string& text() const { return m_glob; }

private:
    std::string m_glob;
};

struct ScopeValue {
    std::string key;  // "path" or "url"
    std::string value;
};

struct Scope {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

struct CommandEntry {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    OriginKind origin = OriginKind::local;
    int scope_id = 0;  // 0: no command scope
};

struct Permission {
    std::string identifier;  // within its manifest, e.g. "allow-close"
    std::string description;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

struct Manifest {
    std::string name;  // e.g. "core:window", "fs"
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
    std::vector<std::string> default_set;
};

class PermissionTable {
public:
    // Keys are "plugin:NAME|COMMAND".
    std::map<std::string, std::vector<CommandEntry>, std::less<>> commands;
    std::map<int, Scope> command_scopes;
    std::map<std::string, Scope, std::less<>> global_scopes;  // by plugin name
    std::vector<Manifest> manifests;

    const std::vector<CommandEntry>* find(std::string_view plugin, std::string_view command) const;
    // The manifest that names a plugin's permissions: "core:window" for the core plugin "window".
    static std::string manifest_name(std::string_view plugin);
    // The permission that would allow the command, e.g. "core:window:allow-set-title".
    static std::string allow_permission(std::string_view plugin, std::string_view command);
};

const PermissionTable& permission_table();

struct AccessRequest {
    std::string_view plugin;
    std::string_view command;
    std::string_view window_label;
    OriginKind origin = OriginKind::remote;
};

// The entries that allow the request, or the refusal naming the permission it lacks.
Result<std::vector<const CommandEntry*>> authorize(const PermissionTable& table, const AccessRequest& request);

}  // namespace ostrelle
