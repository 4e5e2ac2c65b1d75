/*
 * Connects the Updater to the shell's plugin interface and command table. make_updater_plugin
 * creates one state object that the start step, the attach step and the commands share: start
 * builds the updater, attach stores the function that sends to channels. The commands unpack their
 * arguments through small wrappers and call the updater; "check" returns its metadata, the others
 * null on success.
 */
#include <memory>

#include "config/config.h"
#include "plugins.h"
#include "updater/updater.h"

namespace ostrelle::plugins {
namespace {

using shell::CommandRequest;
using shell::RunsOn;

// Filled by the plugin's start and attach steps, before any command can run.
struct UpdaterPluginState {
    // Null until start_updater succeeds; commands reach it through updater_of, which turns null
    // into an error.
    std::unique_ptr<Updater> updater;
    std::function<void(std::int64_t, std::string)> send_to_channel;
};

// Expects an argument such as {"__channel__": 7}. The sink copies the sender and the id, so it
// does not depend on `state` or `request` afterwards.
Result<ChannelSink> channel_arg(const UpdaterPluginState& state, const CommandRequest& request) {
    auto channel = TRY(shell::json_arg(request.args, "onEvent", request.name));
    auto id = channel.is_object() ? channel.find("__channel__") : channel.end();
    // The object test comes first, so `id` is compared and read only when it came from a search in
    // an object.
    if (!channel.is_object() || id == channel.end() || !id->is_number_integer()) {
        return make_error("invalid args `onEvent` for command `" + request.name + "`: not a channel");
    }
    std::int64_t channel_id = id->get<std::int64_t>();
    auto send = state.send_to_channel;
    return ChannelSink([send, channel_id](const Json& message) {
        // Without a sender the message is dropped and the download goes on.
        if (send) send(channel_id, message.dump());
    });
}

// The pointer is borrowed from the state, which the calling command keeps alive through its
// shared_ptr.
Result<Updater*> updater_of(const UpdaterPluginState& state) {
    if (!state.updater) return make_error("the updater has not started");
    return state.updater.get();
}

Result<void> start_updater(UpdaterPluginState& state) {
    auto settings = TRY(parse_updater_settings(config::updater_settings_json()));
    // Resolved once at start: after an install has renamed a new file over the program,
    // /proc/self/exe no longer leads to the installed path.
    auto program = TRY(Updater::running_program());
    UpdaterOptions options;
    options.settings = settings;
    options.current_version = std::string(config::kVersion);
    options.installed_program = program;
    auto updater = TRY(Updater::create(std::move(options)));
    // Assigned last, so a failed start leaves no updater behind.
    state.updater = std::move(updater);
    return {};
}

void add_commands(shell::CommandTable& table, const std::shared_ptr<UpdaterPluginState>& state) {
    table.add("check", {RunsOn::runtime, [state](const CommandRequest&) -> Result<Json> {
                            auto updater = TRY(updater_of(*state));
                            return updater->check();
                        }});
    // Wraps an action on (updater, rid, request) as a command handler: it finds the updater, reads
    // "rid" and turns success into JSON null. The action is copied into the handler, because the
    // handler outlives this function.
    auto with_rid = [state](const auto& action) {
        return [state, action](const CommandRequest& request) -> Result<Json> {
            auto updater = TRY(updater_of(*state));
            auto rid = TRY(shell::integer_arg(request.args, "rid", request.name));
            TRY(action(*updater, rid, request));
            return Json(nullptr);
        };
    };
    // Adapts an action that wants a channel to the form with_rid expects. For {"rid": 1,
    // "onEvent": {"__channel__": 7}}, with_rid supplies 1, this wrapper builds the sink for
    // channel 7, and the innermost lambda calls the updater with both.
    auto with_channel = [state](auto action) {
        return [state, action](Updater& updater, std::int64_t rid, const CommandRequest& request) -> Result<void> {
            auto channel = TRY(channel_arg(*state, request));
            return action(updater, rid, channel);
        };
    };
    table.add("download",
              {RunsOn::runtime, with_rid(with_channel([](Updater& u, std::int64_t rid, const ChannelSink& c) {
                   return u.download(rid, c);
               }))});
    table.add("download_and_install",
              {RunsOn::runtime, with_rid(with_channel([](Updater& u, std::int64_t rid, const ChannelSink& c) {
                   return u.download_and_install(rid, c);
               }))});
    table.add("install", {RunsOn::runtime, with_rid([](Updater& u, std::int64_t rid, const CommandRequest&) {
                              return u.install(rid);
                          })});
}

}  // namespace

shell::Plugin make_updater_plugin() {
    auto state = std::make_shared<UpdaterPluginState>();
    shell::Plugin plugin{"updater", {}, {}, {}, {}};
    // Each lambda holds its own shared_ptr, so the state lives as long as any step or command of
    // the plugin does.
    plugin.start = [state](const AppContext&) { return start_updater(*state); };
    plugin.attach = [state](const shell::PluginHost& host) { state->send_to_channel = host.send_to_channel; };
    add_commands(plugin.commands, state);
    return plugin;
}

}  // namespace ostrelle::plugins
