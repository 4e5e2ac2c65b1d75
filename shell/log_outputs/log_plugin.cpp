/*
 * Connects the logging facility to the plugin system: starting the plugin opens and installs the
 * outputs, and its one command turns a page's request into a log record. The arguments are checked
 * first, so a bad level or message returns an error and logs nothing.
 */
#include "log_outputs/log_plugin.h"

#include "log/log.h"
#include "log_outputs/log_outputs.h"

namespace ostrelle::shell {
namespace {

// The page's level numbers: 1 trace, 2 debug, 3 info, 4 warn, 5 error.
Result<spdlog::level::level_enum> page_level(std::int64_t level) {
    switch (level) {
        case 1: return spdlog::level::trace;
        case 2: return spdlog::level::debug;
        case 3: return spdlog::level::info;
        case 4: return spdlog::level::warn;
        case 5: return spdlog::level::err;
        default: return make_error("invalid args `level` for command `log`: expected 1 to 5");
    }
}

Result<Json> log_from_page(const CommandRequest& request) {
    auto level = TRY(integer_arg(request.args, "level", "log"));
    auto parsed = TRY(page_level(level));
    auto message = TRY(string_arg(request.args, "message", "log"));
    std::string target = "webview";
    auto location = request.args.find("location");
    // The location is optional: when it is missing or not text, the target stays plain "webview".
    if (location != request.args.end() && location->is_string()) {
        // The target is printed inside the line's brackets, so it needs the same escaping as the
        // message.
        target += ":" + log::escape_control_characters(location->get<std::string>());
    }
    // A line break in the page's text must not begin a record of its own.
    log::logger(target)->log(parsed, "{}", log::escape_control_characters(message));
    return Json();
}

}  // namespace

Plugin make_log_plugin(std::filesystem::path directory) {
    Plugin plugin;
    plugin.name = "log";
    // The closure owns its copy of the path, because start runs after this function has returned.
    plugin.start = [directory = std::move(directory)](const AppContext& context) -> Result<void> {
        auto outputs = TRY(open_log_outputs(directory, context.package.name));
        install_log_outputs(outputs, context.package.name);
        return {};
    };
    plugin.commands.add("log", {RunsOn::runtime, log_from_page});
    return plugin;
}

}  // namespace ostrelle::shell
