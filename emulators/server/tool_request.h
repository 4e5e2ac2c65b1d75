// Which tool a stream request asks the local AI to call. No model runs here, so a tool is asked for
// only when the request's last user message names it: by the bare name of a tool the request offers,
// or, where the test settings honour it, in the fixed test form "[[tool NAME]]" or
// "[[tool NAME {JSON object of arguments}]]", whether or not the request offers that tool. Without
// the test settings, text a user typed never starts a tool the request does not offer. The goal
// report's tool is asked for by its interview (goal_interview.h), never by its name. One tool turn per
// question: once a tool message follows the last user message, the answer is text. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "base/result.h"

namespace ostrelle::service {

struct ToolRequest {
    std::string name;
    nlohmann::json arguments;  // always an object
};

// Whether the "[[tool ...]]" test form is read (the test settings) or left as text.
enum class ToolMarkers { Ignored, Honoured };

// The tool to call first, if any. An error when the test form's arguments are not one JSON object.
Result<std::optional<ToolRequest>> requested_tool(const nlohmann::json& request, ToolMarkers markers);

// Whether a tool has answered since the last user message of `context`.
bool tool_answered(const nlohmann::json& context);

// The text answer about the tool results that follow the last user message.
std::string tool_results_answer(const nlohmann::json& context);

}  // namespace ostrelle::service
