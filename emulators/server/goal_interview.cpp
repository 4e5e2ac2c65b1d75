#include "goal_interview.h"

#include <array>
#include <cctype>
#include <string_view>

#include "chat_message.h"
#include "codec.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

// Numbered as the tool's parameters refer to them: question 1) fills `goal`, 4) `currentProgress`.
constexpr std::array<std::string_view, 6> kQuestions = {
    "1) What goal would you like to reach?",
    "2) Why does this goal matter to you? What will reaching it bring you?",
    "3) How will you know that you are making progress?",
    "4) How far along are you right now, from 0 to 100 per cent?",
    "5) What is the next step you will take?",
    "6) How do you feel about this goal?",
};
constexpr std::string_view kInterviewOpening = "Let's set your goal together. I will ask you six short questions.\n\n";
// An answer is a sentence or a few; the stored goal stays small whatever is typed.
constexpr std::size_t kMaxAnswerBytes = 2000;
constexpr std::size_t kMaxTitleBytes = 80;

bool is_goal_chat_role(const json& message, std::string_view role) {
    return message.is_object() && message.contains("role") && message["role"] == role;
}

std::string goal_chat_text(const json& message) { return text_of(message.value("content", json())); }

// Trimmed, bounded, the first letter capitalised and a full stop at the end.
std::string as_sentence(std::string_view answer) {
    std::string text(utf8_prefix(trim(answer), kMaxAnswerBytes));
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') text += '.';
    return text;
}

std::string goal_title_of(std::string_view goal) {
    std::string text(utf8_prefix(trim(goal), kMaxTitleBytes));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The first whole number of the answer, held to 0..100; none reads 0.
int goal_progress_of(std::string_view answer) {
    std::size_t at = 0;
    while (at < answer.size() && !std::isdigit(static_cast<unsigned char>(answer[at]))) ++at;
    int value = 0;
    for (; at < answer.size() && std::isdigit(static_cast<unsigned char>(answer[at])); ++at) {
        value = value * 10 + (answer[at] - '0');
        if (value > 100) return 100;
    }
    return value;
}

json goal_report_arguments(const std::array<std::string, 6>& answers) {
    const int progress = goal_progress_of(answers[3]);
    const std::string next_step = as_sentence(answers[4]);
    const std::string indicator = as_sentence(answers[2]);
    std::string encouragement = progress >= 100 ? "You have reached your goal. Well done!"
                                                : "You are already " + std::to_string(progress) +
                                                      "% of the way there. Keep going, you can do it!";
    return {
        {"title", goal_title_of(answers[0])},
        {"goal", as_sentence(answers[0])},
        {"benefits", as_sentence(answers[1])},
        {"progressIndicator", indicator},
        {"currentProgress", progress},
        {"nextStep", next_step},
        {"feelings", as_sentence(answers[5])},
        {"advice", "Start with your next step: " + next_step + " Then look at your progress each week: " + indicator},
        {"encouragement", encouragement}};
}

}  // namespace

bool offers_goal_report(const json& request) {
    const json tools = request.value("tools", json::array());
    if (!tools.is_array()) return false;
    for (const auto& tool : tools) {
        if (!tool.is_object() || !tool.contains("function") || !tool["function"].is_object()) continue;
        if (tool["function"].value("name", "") == kGoalReportTool) return true;
    }
    return false;
}

GoalInterviewStep goal_interview_step(const json& context) {
    std::array<std::optional<std::string>, 6> answers;
    // The question the last assistant message asked; kQuestions.size() when it asked none.
    constexpr std::size_t kNone = kQuestions.size();
    std::size_t asked = kNone;
    if (context.is_array()) {
        for (const auto& message : context) {
            if (is_goal_chat_role(message, "assistant")) {
                asked = kNone;
                const std::string text = goal_chat_text(message);
                for (std::size_t k = 0; k < kQuestions.size(); ++k) {
                    if (text.find(kQuestions[k]) != std::string::npos) asked = k;
                }
            } else if (is_goal_chat_role(message, "tool") && message.value("name", "") == kGoalReportTool) {
                // A goal was made: what follows is the next goal's interview.
                answers = {};
                asked = kNone;
            } else if (is_goal_chat_role(message, "user") && asked != kNone) {
                answers[asked] = goal_chat_text(message);
                asked = kNone;
            }
        }
    }
    std::array<std::string, 6> given;
    for (std::size_t k = 0; k < kQuestions.size(); ++k) {
        if (!answers[k])
            return {std::string(k == 0 ? kInterviewOpening : "") + std::string(kQuestions[k]), std::nullopt};
        given[k] = answers[k].value_or("");
    }
    return {"", goal_report_arguments(given)};
}

std::optional<std::string> goal_report_answer(const json& context) {
    for (auto message = context.rbegin(); message != context.rend(); ++message) {
        if (is_goal_chat_role(*message, "user")) break;
        if (!is_goal_chat_role(*message, "tool") || message->value("name", "") != kGoalReportTool) continue;
        const json result = json::parse(goal_chat_text(*message), nullptr, false);
        if (result.is_object() && result.contains("title") && result["title"].is_string())
            return "Your goal \"" + result["title"].get<std::string>() + "\" is saved. You will find it under Goals.";
        return std::string("I could not save your goal. Please try again later.");
    }
    return std::nullopt;
}

}  // namespace ostrelle::service
