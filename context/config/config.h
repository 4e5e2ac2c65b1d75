// The program's configuration, fixed when it is built. Nothing reads or changes it at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/version.h"

namespace ostrelle::config {

inline constexpr std::string_view kProductName = "Ostrelle";
inline constexpr std::string_view kIdentifier = "com.ostrelle.new";

struct PackageInfo {
    std::string_view name;
    std::string_view version;
    std::string_view authors;
    std::string_view description;
};
// Not constexpr: the version is defined in its own unit (see version.h).
inline const PackageInfo kPackage{"Ostrelle", kVersion, "Brastow", "Corvessa"};

// The one window. Keys left out here stay at the toolkit's defaults.
struct WindowConfig {
    std::string_view label;
    std::string_view url;  // a page of the asset table
    std::string_view title;
    int width;  // logical pixels
    int height;
    bool center;
    bool decorations;
    bool hidden_title;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool shadow;
    bool focus;
    bool visible;
    bool drag_drop_enabled;
    bool fullscreen;
    bool maximized;
    bool transparent;
    bool always_on_top;
    bool skip_taskbar;
    bool zoom_hotkeys_enabled;
};
inline constexpr WindowConfig kMainWindow{.label = "main",
                                          .url = "index.html",
                                          .title = "Ostrelle",
                                          .width = 1200,
                                          .height = 700,
                                          .center = false,
                                          .decorations = false,
                                          .hidden_title = true,
                                          .resizable = true,
                                          .maximizable = true,
                                          .minimizable = true,
                                          .closable = true,
                                          .shadow = true,
                                          .focus = true,
                                          .visible = true,
                                          .drag_drop_enabled = true,
                                          .fullscreen = false,
                                          .maximized = false,
                                          .transparent = false,
                                          .always_on_top = false,
                                          .skip_taskbar = false,
                                          .zoom_hotkeys_enabled = false};

// Build settings.
inline constexpr std::string_view kDevUrl = "http://localhost:3000/";
inline constexpr std::string_view kFrontendDist = "../dist";
inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

// The deep-link scheme. The pages' own origin must never use it.
inline constexpr std::string_view kDeepLinkScheme = "ostrelle";

// The origins the pages may reach besides their own, from the web client's build settings:
// the service origins they connect to, and any origin they load scripts from.
std::span<const std::string_view> connect_origins();
std::span<const std::string_view> script_origins();

// Plugin settings, handed to each plugin as JSON text when it starts.
std::string_view updater_settings_json();
std::string_view deep_link_settings_json();

// Whether this build loads its pages from the development server.
#ifdef OSTRELLE_DEV_SERVER
inline constexpr bool kUseDevServer = true;
#else
inline constexpr bool kUseDevServer = false;
#endif

// The default window icon: 32 x 32 RGBA pixels, decoded from kBundleIcons[0] at build time.
inline constexpr int kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = 4096;
extern const std::array<std::uint8_t, kWindowIconBytes> kWindowIconRgba;

}  // namespace ostrelle::config
