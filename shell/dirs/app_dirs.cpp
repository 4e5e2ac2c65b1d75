/*
 * Maps the base directory numbers that pages use to real paths, asking GLib for the user's folders
 * and the kernel for the program's own location. The application's folders are a GLib base with
 * the configured identifier added, and the log folder is built on the data folder, so a change to
 * one moves the other. Paths are only computed: no folder is created or checked for existence. A
 * kind that cannot be found comes back as an empty optional.
 */
#include "dirs/app_dirs.h"

#include <glib.h>

#include <system_error>

#include "config/config.h"

namespace ostrelle::shell {
namespace {

// GLib returns null for a user folder that is not set up, and a path must not be built from null.
// GLib keeps ownership of the text; the path takes a copy.
std::optional<std::filesystem::path> special(GUserDirectory kind) {
    const char* dir = g_get_user_special_dir(kind);
    if (!dir) return std::nullopt;
    return std::filesystem::path(dir);
}

std::filesystem::path with_identifier(const char* base) {
    return std::filesystem::path(base) / std::string(config::kIdentifier);
}

std::optional<std::filesystem::path> executable_dir() {
    std::error_code error;
    // The link points at the running program, so "/opt/x/bin/app" gives "/opt/x/bin" whatever the
    // working directory is. The error_code form reports failure without throwing.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return exe.parent_path();
}

}  // namespace

std::filesystem::path app_data_dir() { return with_identifier(g_get_user_data_dir()); }

std::filesystem::path app_log_dir() { return app_data_dir() / "logs"; }

std::optional<std::filesystem::path> resolve_base_directory(BaseDirectory directory) {
    using D = BaseDirectory;
    // Several kinds share one answer because Linux makes no difference between them, such as data
    // and local_data. Leaving out a default lets the compiler warn when a new enumerator has no
    // case.
    switch (directory) {
        case D::audio: return special(G_USER_DIRECTORY_MUSIC);
        case D::cache: return std::filesystem::path(g_get_user_cache_dir());
        case D::config: return std::filesystem::path(g_get_user_config_dir());
        case D::data:
        case D::local_data: return std::filesystem::path(g_get_user_data_dir());
        case D::document: return special(G_USER_DIRECTORY_DOCUMENTS);
        case D::download: return special(G_USER_DIRECTORY_DOWNLOAD);
        case D::picture: return special(G_USER_DIRECTORY_PICTURES);
        case D::public_share: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
        case D::video: return special(G_USER_DIRECTORY_VIDEOS);
        case D::resource:
        case D::executable: return executable_dir();
        case D::temp: return std::filesystem::path(g_get_tmp_dir());
        case D::app_config: return with_identifier(g_get_user_config_dir());
        case D::app_data:
        case D::app_local_data: return app_data_dir();
        case D::app_cache: return with_identifier(g_get_user_cache_dir());
        case D::app_log: return app_log_dir();
        case D::desktop: return special(G_USER_DIRECTORY_DESKTOP);
        case D::font: return std::filesystem::path(g_get_user_data_dir()) / "fonts";
        case D::home: return std::filesystem::path(g_get_home_dir());
        case D::runtime: return std::filesystem::path(g_get_user_runtime_dir());
        case D::template_dir: return special(G_USER_DIRECTORY_TEMPLATES);
    }
    // Reached only by a value outside the enumeration, cast from a number.
    return std::nullopt;
}

}  // namespace ostrelle::shell
