/*
 * Builds the file-system plugin by binding command names to methods of one shared FsPlugin. For
 * the scoped commands, a request first has its granted scope computed and then goes to the method
 * with its arguments. Sharing the one object is what lets a line reader opened by one command be
 * found by the next.
 */
#include "dirs/app_dirs.h"
#include "fs/fs_plugin.h"
#include "plugins.h"
#include "scope/granted_scope.h"

namespace ostrelle::plugins {
namespace {

// The values must follow the member order of AppFolders. A folder that cannot be resolved becomes
// an empty path, which canonical_path rejects, so patterns for its variable expand to nothing and
// grant no access.
AppFolders app_folders() {
    using shell::BaseDirectory;
    auto folder = [](BaseDirectory kind) {
        return shell::resolve_base_directory(kind).value_or(std::filesystem::path());
    };
    return {folder(BaseDirectory::app_config), folder(BaseDirectory::app_data), folder(BaseDirectory::app_local_data),
            folder(BaseDirectory::app_cache), folder(BaseDirectory::app_log)};
}

// The range test comes before the cast, so 0, negative numbers and values past template_dir do not
// become enum values.
std::optional<std::filesystem::path> base_directory(std::int64_t number) {
    if (number < 1 || number > static_cast<std::int64_t>(shell::BaseDirectory::template_dir)) return std::nullopt;
    return shell::resolve_base_directory(static_cast<shell::BaseDirectory>(number));
}

using Action = Result<Json> (FsPlugin::*)(const Json&, const PatternList&);

// The command holds a shared_ptr, which keeps the FsPlugin alive as long as the command exists.
// `name` is kept as a bare pointer, so it must be a string literal or live as long; it also
// selects the permission entries, so it must equal the registered name.
shell::Command scoped(const std::shared_ptr<FsPlugin>& fs, const char* name, Action action) {
    return {shell::RunsOn::runtime, [fs, name, action](const shell::CommandRequest& request) -> Result<Json> {
                auto scope = granted_scope(permission_table(), request, "fs", name);
                return ((*fs).*action)(request.args, scope);
            }};
}

}  // namespace

shell::Plugin make_fs_plugin() {
    auto fs = std::make_shared<FsPlugin>(app_folders(), base_directory);
    shell::Plugin plugin{"fs", {}, {}, {}, {}};
    plugin.commands.add("exists", scoped(fs, "exists", &FsPlugin::exists));
    plugin.commands.add("mkdir", scoped(fs, "mkdir", &FsPlugin::mkdir));
    plugin.commands.add("read_dir", scoped(fs, "read_dir", &FsPlugin::read_dir));
    plugin.commands.add("read_file", scoped(fs, "read_file", &FsPlugin::read_file));
    plugin.commands.add("read_text_file", scoped(fs, "read_text_file", &FsPlugin::read_text_file));
    plugin.commands.add("read_text_file_lines", scoped(fs, "read_text_file_lines", &FsPlugin::read_text_file_lines));
    plugin.commands.add("read_text_file_lines_next",
                        {shell::RunsOn::runtime, [fs](const shell::CommandRequest& request) -> Result<Json> {
                             // Registered without scoped(), since this method takes no pattern
                             // list.
                             return fs->read_text_file_lines_next(request.args);
                         }});
    return plugin;
}

}  // namespace ostrelle::plugins
