// Which tool a stream request asks the local AI to call. No model runs here, so a tool is asked for
// only when the request's last user message names it: in the fixed test form "[[tool NAME]]" or
// "[[tool NAME {JSON object of arguments}]]", whether or not the request offers that tool, or by
// the bare name of a tool the request offers. One tool turn per question: once a tool message follows
// the last user message, the answer is text. Pure; any thread.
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

// The tool to call first, if any. An error when the test form's arguments are not one JSON object.
Result<std::optional<ToolRequest>> requested_tool(const nlohmann::json& request);

// Whether a tool has answered since the last user message of `context`.
bool tool_answered(const nlohmann::json& context);

// The text answer about the tool results that follow the last user message.
std::string tool_results_answer(const nlohmann::json& context);

}  // namespace ostrelle::service
