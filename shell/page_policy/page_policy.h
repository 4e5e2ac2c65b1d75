// The Content-Security-Policy every page of the application's origin is served with. Pages are
// shown with the shell's commands in reach, so shared content (a note from another member) must
// never run script: only the table's own scripts and the inline scripts whose hashes the build
// recorded run, nothing is evaluated from text, and the pages connect only to the service.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "asset_table.h"

namespace ostrelle::shell {

struct PolicyOrigins {
    std::span<const std::string_view> connect;  // service origins the pages call
    std::span<const std::string_view> script;   // other origins scripts may come from
};

// The policy for the page at `page` (a table key such as "/index.html"): the table's global script
// hashes, the page's own inline-script hashes, and the given origins.
std::string page_policy(const AssetTable& table, std::string_view page, const PolicyOrigins& origins);

// The origins of this build's configuration.
PolicyOrigins configured_origins();

// Adds the policy header to a page response (a served key ending in ".html"); others stay as they are.
void add_page_policy(AssetResponse& response, const AssetTable& table, const PolicyOrigins& origins);

}  // namespace ostrelle::shell
