/*
 * Registers the opener's two commands and its page script with the shell. Each command extracts
 * its string argument, calls the matching function of the opener and answers null on success; an
 * error at any step is returned to the caller in its place.
 */
#include "opener/opener.h"
#include "plugins.h"
#include "scope/granted_scope.h"

namespace ostrelle::plugins {

shell::Plugin make_opener_plugin() {
    shell::Plugin plugin{"opener", {}, {}, {std::string(kExternalLinksScript)}, {}};
    plugin.commands.add(
        "open_url", {shell::RunsOn::runtime, [](const shell::CommandRequest& request) -> Result<shell::Json> {
                         auto url = TRY(shell::string_arg(request.args, "url", request.name));
                         std::optional<std::string> with;
                         if (auto found = request.args.find("with"); found != request.args.end() && !found->is_null()) {
                             // A missing or null `with` means the default handler. Any other
                             // value, even a number or an object, is turned into text so that
                             // open_url sees it and refuses the call, instead of silently ignoring
                             // it.
                             with = found->is_string() ? found->get<std::string>() : found->dump();
                         }
                         auto scope = granted_scope(permission_table(), request, "opener", "open_url");
                         // The pointer refers into the local optional, which outlives the call.
                         TRY(open_url(url, scope, with ? &*with : nullptr));
                         return shell::Json(nullptr);
                     }});
    plugin.commands.add("reveal_item_in_dir",
                        {shell::RunsOn::runtime, [](const shell::CommandRequest& request) -> Result<shell::Json> {
                             auto path = TRY(shell::string_arg(request.args, "path", request.name));
                             TRY(reveal_item_in_dir(path));
                             return shell::Json(nullptr);
                         }});
    return plugin;
}

}  // namespace ostrelle::plugins
