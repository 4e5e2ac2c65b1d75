/*
 * Collects the allow and deny patterns that apply to one request. Values of the authorised entries
 * and of the plugin's global scope end up in one list, so a deny from any of them limits the
 * allows of all. A request that is not authorised gets no global patterns either.
 */
#include "scope/granted_scope.h"

namespace ostrelle::plugins {
namespace {

void add_values(PatternList& out, const Scope& scope) {
    for (const auto& value : scope.allow) out.allow.push_back(value.value);
    for (const auto& value : scope.deny) out.deny.push_back(value.value);
}

}  // namespace

PatternList granted_scope(const PermissionTable& table, const shell::CommandRequest& request, std::string_view plugin,
                          std::string_view command) {
    PatternList out;
    auto entries = authorize(table, {plugin, command, request.window_label, request.origin});
    if (!entries) return out;  // nothing granted: an empty allow list matches nothing
    for (const CommandEntry* entry : entries.value()) {
        // An entry with id 0 adds no patterns itself, but the global scope still applies.
        if (entry->scope_id == 0) continue;
        if (auto scope = table.command_scopes.find(entry->scope_id); scope != table.command_scopes.end()) {
            add_values(out, scope->second);
        }
    }
    if (auto global = table.global_scopes.find(plugin); global != table.global_scopes.end())
        add_values(out, global->second);
    return out;
}

}  // namespace ostrelle::plugins
