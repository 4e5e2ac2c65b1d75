// The opener plugin's logic: open a URL or reveal a file with the desktop's own handler, after the
// scope check, and the page script for clicked external links.
//
// Any thread. Opening starts the handler and does not wait for it to finish.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scope/scope.h"

namespace ostrelle::plugins {

// The script every local page gets at document start.
extern const std::string_view kExternalLinksScript;

// A URL the opener will hand over: a scheme, then no whitespace or control characters.
Result<void> check_url_syntax(std::string_view url);

// Checks syntax and `scope` (the matching entries' command scopes merged with the global scope).
Result<void> check_open_url(std::string_view url, const PatternList& scope);

// Handlers tried in order; the first that starts wins. On Linux "xdg-open URL", then "gio open URL".
struct HandlerCommand {
    std::vector<std::string> argv_prefix;
};
std::vector<HandlerCommand> default_handlers();

// Starts the handler with `argument` as one argument (no shell), and reaps it in the background.
Result<void> run_handler(const std::vector<HandlerCommand>& handlers, const std::string& argument);

// open_url: `with` names another program, which this opener does not offer.
Result<void> open_url(std::string_view url, const PatternList& scope, const std::string* with = nullptr);

// reveal_item_in_dir: shows the folder that holds an existing path.
Result<void> reveal_item_in_dir(const std::filesystem::path& path);

}  // namespace ostrelle::plugins
