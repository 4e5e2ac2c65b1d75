// Where the application keeps its data, cache, configuration and log on this platform.
//
// On Linux these follow the XDG base directories (GLib reads them); on macOS the log folder would be
// "Library/Logs" under the home folder plus the identifier. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace ostrelle::shell {

enum class BaseDirectory {
    audio = 1,
    cache,
    config,
    data,
    local_data,
    document,
    download,
    picture,
    public_share,
    video,
    resource,
    temp,
    app_config,
    app_data,
    app_local_data,
    app_cache,
    app_log,
    desktop,
    executable,
    font,
    home,
    runtime,
    template_dir,
};

// The directory, or nothing when the platform has none of that kind.
std::optional<std::filesystem::path> resolve_base_directory(BaseDirectory directory);

std::filesystem::path app_data_dir();  // XDG data dir / identifier
std::filesystem::path app_log_dir();   // XDG data dir / identifier / "logs"

}  // namespace ostrelle::shell
