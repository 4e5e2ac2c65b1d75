// The local AI's goal conversation: where a request offers the tool "createGoalReport", it asks
// the six numbered questions one at a time, then calls the tool with the answers. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ostrelle::service {

inline constexpr const char* kGoalReportTool = "createGoalReport";

// The next step of the interview: the question to ask, or the tool's arguments once every
// question of `context` has its answer.
struct GoalInterviewStep {
    std::string question;
    std::optional<nlohmann::json> report_arguments;
};

// Whether the request's `tools` offer "createGoalReport".
bool offers_goal_report(const nlohmann::json& request);

GoalInterviewStep goal_interview_step(const nlohmann::json& context);

// The answer after a tool turn that ran "createGoalReport": its result names the stored goal, or is
// null after a failure. Nothing when the turn ran other tools only.
std::optional<std::string> goal_report_answer(const nlohmann::json& context);

}  // namespace ostrelle::service
