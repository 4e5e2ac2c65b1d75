/*
 * Filters text down to links of the configured schemes and holds the latest batch until a page
 * takes it. Launch links are only stored, while links received later are stored and also emitted
 * to the application. Both routes pass through the same filter, and a new batch replaces the old
 * one instead of adding to it.
 */
#include "deep_link/deep_link.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ostrelle::plugins {

Result<std::vector<std::string>> parse_deep_link_schemes(std::string_view settings_json) {
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // turns into an error.
    auto json = nlohmann::json::parse(settings_json, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return make_error("the deep-link settings are not a JSON object");
    auto desktop = json.find("desktop");
    if (desktop == json.end() || !desktop->is_object())
        return make_error("the deep-link settings have no desktop entry");
    auto schemes = desktop->find("schemes");
    if (schemes == desktop->end() || !schemes->is_array() || schemes->empty()) {
        return make_error("the deep-link settings name no scheme");
    }
    std::vector<std::string> out;
    for (const auto& scheme : *schemes) {
        // One bad entry rejects the whole list. Refusing empty names also means that text such as
        // ":x" matches no scheme.
        if (!scheme.is_string() || scheme.get<std::string>().empty())
            return make_error("a deep-link scheme is not text");
        out.push_back(scheme.get<std::string>());
    }
    return out;
}

bool is_scheme_link(std::string_view text, const std::vector<std::string>& schemes) {
    if (text.size() > kMaxLinkBytes) return false;
    // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative numbers and being taken
    // for control characters.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return false;
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view scheme = text.substr(0, colon);
    return std::any_of(schemes.begin(), schemes.end(), [&](const std::string& ours) {
        // The sizes are compared first because std::equal reads as many characters from the second
        // range as the first one has. "OSTRELLE:x" matches the scheme "ostrelle".
        return ours.size() == scheme.size() && std::equal(ours.begin(), ours.end(), scheme.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

std::vector<std::string> links_from_arguments(std::span<const std::string> arguments,
                                              const std::vector<std::string>& schemes) {
    std::vector<std::string> links;
    for (const auto& argument : arguments) {
        if (is_scheme_link(argument, schemes)) links.push_back(argument);
    }
    return links;
}

DeepLinks::DeepLinks(std::vector<std::string> schemes, std::shared_ptr<AppHandle> app)
    : m_schemes(std::move(schemes)), m_app(std::move(app)) {}

void DeepLinks::attach(std::shared_ptr<AppHandle> app) {
    std::lock_guard lock(m_mutex);
    m_app = std::move(app);
}

void DeepLinks::set_launch_links(std::vector<std::string> links) {
    std::lock_guard lock(m_mutex);
    m_current = links_from_arguments(links, m_schemes);
}

Result<void> DeepLinks::receive(std::vector<std::string> links) {
    auto ours = links_from_arguments(links, m_schemes);
    // A batch without a link of ours is no error and leaves the current links untouched.
    if (ours.empty()) return {};
    std::shared_ptr<AppHandle> app;
    {
        std::lock_guard lock(m_mutex);
        // Stored before emitting, so the links can still be taken if no application is attached or
        // the emit fails.
        m_current = ours;
        // The handle is copied so that emit runs without the lock; a call back into this object
        // would otherwise deadlock.
        app = m_app;
    }
    if (!app) return make_error("Failed to deliver deep link: no application");
    auto sent =
        app->emit(kNewUrlEvent, nlohmann::json(ours).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!sent) return make_error("Failed to deliver deep link: " + sent.error().message);
    return {};
}

nlohmann::json DeepLinks::take_current() {
    std::lock_guard lock(m_mutex);
    if (m_current.empty()) return nullptr;
    // Emptying the list under the same lock means two pages asking at once cannot both get the
    // links.
    nlohmann::json taken = std::exchange(m_current, {});
    return taken;
}

}  // namespace ostrelle::plugins
