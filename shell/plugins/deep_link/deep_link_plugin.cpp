/*
 * Builds the deep-link plugin and decides whether this process carries on as the running instance.
 * It collects the launch links, offers them to an instance already listening, and otherwise starts
 * listening itself. The plugin's closures share one state object, which keeps the listener alive.
 */
#include <variant>

#include "config/config.h"
#include "deep_link/deep_link.h"
#include "deep_link/single_instance.h"
#include "plugins.h"
#include "process/process.h"

namespace ostrelle::plugins {
namespace {

// Links that arrive before the application exists are kept as current; pages cannot listen yet.
struct DeepLinkPluginState {
    std::shared_ptr<DeepLinks> links;
    std::unique_ptr<SingleInstance> instance;
};

}  // namespace

// An empty optional means another instance took the links; an error means that neither role could
// be settled.
Result<std::optional<shell::Plugin>> make_deep_link_plugin() {
    auto schemes = TRY(parse_deep_link_schemes(config::deep_link_settings_json()));
    auto arguments = own_arguments();
    std::vector<std::string> launch_links;
    if (arguments) {
        // The first argument is the program itself, so there must be at least one.
        std::span<const std::string> rest(arguments.value());
        launch_links = links_from_arguments(rest.subspan(1), schemes);
    }
    auto socket = TRY(single_instance_socket_path(config::kIdentifier));

    auto state = std::make_shared<DeepLinkPluginState>();
    state->links = std::make_shared<DeepLinks>(schemes, nullptr);
    // Must precede acquire, whose listener thread may deliver newer links at once; setting these
    // later would overwrite them.
    state->links->set_launch_links(launch_links);
    // Captures only the links object; capturing the state, which owns the instance, would form a
    // cycle that is never freed.
    auto outcome = SingleInstance::acquire(socket, launch_links, [links = state->links](std::vector<std::string> got) {
        (void)links->receive(std::move(got));
    });
    if (!outcome) return make_error("Failed to start the single instance: " + outcome.error().message);
    if (std::holds_alternative<HandedOff>(outcome.value())) return std::optional<shell::Plugin>();
    state->instance = std::move(std::get<std::unique_ptr<SingleInstance>>(outcome.value()));

    shell::Plugin plugin{"deep-link", {}, {}, {}, {}};
    plugin.attach = [state](const shell::PluginHost& host) { state->links->attach(host.app); };
    plugin.commands.add("get_current",
                        {shell::RunsOn::runtime, [state](const shell::CommandRequest&) -> Result<shell::Json> {
                             return state->links->take_current();
                         }});
    return std::optional<shell::Plugin>(std::move(plugin));
}

}  // namespace ostrelle::plugins
