// The scope a plugin command runs under: the command scopes of the permission entries that allow the
// calling page, joined with the plugin's global scope. Any thread; the table is read-only.
#pragma once

#include <string_view>

#include "bridge/command.h"
#include "scope/scope.h"

namespace ostrelle::plugins {

PatternList granted_scope(const PermissionTable& table, const shell::CommandRequest& request, std::string_view plugin,
                          std::string_view command);

}  // namespace ostrelle::plugins
