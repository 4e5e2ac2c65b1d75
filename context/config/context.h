// The application context: everything the shell is started with, built once before the window exists.
//
// Built on the context thread at start, then only read (any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"
#include "base/result.h"
#include "config/config.h"
#include "config/semantic_version.h"
#include "permissions/permission_table.h"

namespace ostrelle {

struct Url {
    std::string scheme;
    std::string host;
    int port = -1;  // -1: the scheme's default
    std::string path;
    std::string origin() const;
};

// Serves `request_path` for a page of `origin`. Any thread; the table is read-only.
using AssetServer = std::function<AssetResponse(std::string_view request_path, std::string_view origin)>;

struct AppContext {
    SemanticVersion version;
    Url dev_url;
    WindowPattern window_pattern;
    const PermissionTable* permissions = nullptr;
    AssetServer assets;
    const std::array<std::uint8_t, config::kWindowIconBytes>* icon_rgba = nullptr;
    config::PackageInfo package = config::kPackage;
};

Result<Url> parse_url(std::string_view text);

// Parses the configuration's constants and gathers the tables. Fails only on an invalid configuration.
Result<AppContext> build_context(AssetServer assets);

}  // namespace ostrelle
