// The deep-link plugin's logic: which launch arguments are links of our schemes, the links no page
// has taken yet (get_current), and their delivery to pages as "deep-link://new-url".
//
// Any thread: links arrive on the single-instance listener thread while pages ask from runtime tasks;
// the current links are guarded by m_mutex.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.h"
#include "base/result.h"

namespace ostrelle::plugins {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";
inline constexpr std::size_t kMaxLinkBytes = 8 * 1024;

// The plugin's settings entry: {"desktop": {"schemes": ["ostrelle"]}}.
Result<std::vector<std::string>> parse_deep_link_schemes(std::string_view settings_json);

// Whether `text` is a link of one of `schemes` (scheme compared without case), bounded in size and
// free of control characters.
bool is_scheme_link(std::string_view text, const std::vector<std::string>& schemes);

// The launch arguments that are links of `schemes`, in order; everything else is not ours to read.
std::vector<std::string> links_from_arguments(std::span<const std::string> arguments,
                                              const std::vector<std::string>& schemes);

class DeepLinks {
public:
    DeepLinks(std::vector<std::string> schemes, std::shared_ptr<AppHandle> app);

    // The application to emit to, once it exists.
    void attach(std::shared_ptr<AppHandle> app);

    // Links this process was started with; they are current but not emitted (no page listens yet).
    void set_launch_links(std::vector<std::string> links);
    // Links handed over by a later launch: kept as current and emitted to every page.
    // Anything that is not a link of our schemes is dropped first.
    Result<void> receive(std::vector<std::string> links);
    // get_current: the latest links, or null when none arrived since the last call. A page takes
    // them: a sign-in link is used once, so the next page to load (a log-out reloads the start
    // page) must not be handed it again.
    nlohmann::json take_current();

private:
    std::vector<std::string> m_schemes;
    mutable std::mutex m_mutex;
    std::shared_ptr<AppHandle> m_app;    // guarded by m_mutex
    std::vector<std::string> m_current;  // guarded by m_mutex
};

}  // namespace ostrelle::plugins
