// Reading chat messages as the AI endpoints receive them. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ostrelle::service {

// The text of a message's `content`: a text as it is, or the `text` of each part of type "text" in a
// list of parts, joined; anything else reads as no text.
std::string text_of(const nlohmann::json& content);

}  // namespace ostrelle::service
