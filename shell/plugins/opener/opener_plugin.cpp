#include "opener/opener.h"
#include "plugins.h"
#include "scope/granted_scope.h"

namespace ostrelle::plugins {

shell::Plugin make_opener_plugin() {
    shell::Plugin plugin{"opener", {}, {}, {std::string(kExternalLinksScript)}, {}};
    plugin.commands.add(
        "open_url", {shell::RunsOn::runtime, [](const shell::CommandRequest& request) -> Result<shell::Json> {
                         auto url = shell::string_arg(request.args, "url", request.name);
                         if (!url) return url.error();
                         std::optional<std::string> with;
                         if (auto found = request.args.find("with"); found != request.args.end() && !found->is_null()) {
                             with = found->is_string() ? found->get<std::string>() : found->dump();
                         }
                         auto scope = granted_scope(permission_table(), request, "opener", "open_url");
                         auto opened = open_url(url.value(), scope, with ? &*with : nullptr);
                         if (!opened) return opened.error();
                         return shell::Json(nullptr);
                     }});
    plugin.commands.add("reveal_item_in_dir",
                        {shell::RunsOn::runtime, [](const shell::CommandRequest& request) -> Result<shell::Json> {
                             auto path = shell::string_arg(request.args, "path", request.name);
                             if (!path) return path.error();
                             auto revealed = reveal_item_in_dir(path.value());
                             if (!revealed) return revealed.error();
                             return shell::Json(nullptr);
                         }});
    return plugin;
}

}  // namespace ostrelle::plugins
