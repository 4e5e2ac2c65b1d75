#include "tool_request.h"

#include <string_view>

#include "chat_message.h"
#include "codec.h"
#include "goal_interview.h"
#include "json_reader.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr std::string_view kOpening = "[[tool ";
constexpr std::string_view kClosing = "]]";
constexpr std::size_t kMaxNameLength = 64;
// Each "]]" tried re-reads the arguments, so both their length and the tries are bounded.
constexpr std::size_t kMaxArgumentsBytes = 64 * 1024;
constexpr int kMaxClosingsTried = 32;
// A tool result quoted back to the user; the model would summarise, the stand-in shortens.
constexpr std::size_t kMaxQuotedResult = 400;

bool is_role(const json& message, std::string_view role) {
    return message.is_object() && message.contains("role") && message["role"] == role;
}

// The last user message of the context, else the query.
std::string last_user_text(const json& request) {
    const json context = request.value("context", json::array());
    if (context.is_array()) {
        for (auto message = context.rbegin(); message != context.rend(); ++message) {
            if (is_role(*message, "user")) return text_of(message->value("content", json()));
        }
    }
    return request.value("query", "");
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "[[tool NAME]]" or "[[tool NAME {...}]]": the arguments end at the first "]]" after which they
// read as one JSON object, so brackets inside the object are allowed.
Result<std::optional<ToolRequest>> test_form(std::string_view text) {
    const std::size_t opening = text.find(kOpening);
    if (opening == std::string_view::npos) return std::optional<ToolRequest>();
    std::size_t end = opening + kOpening.size();
    const std::size_t name_start = end;
    while (end < text.size() && end - name_start < kMaxNameLength && is_name_character(text[end])) ++end;
    const std::string name(text.substr(name_start, end - name_start));
    if (name.empty()) return make_error("A tool call names its tool: [[tool NAME]]");
    while (end < text.size() && text[end] == ' ') ++end;
    if (text.substr(end, kClosing.size()) == kClosing) return std::optional<ToolRequest>({name, json::object()});
    int tries = 0;
    for (std::size_t closing = text.find(kClosing, end);
         closing != std::string_view::npos && closing - end <= kMaxArgumentsBytes && tries < kMaxClosingsTried;
         closing = text.find(kClosing, closing + 1), ++tries) {
        auto arguments = read_json(text.substr(end, closing - end), "The tool's arguments");
        if (!arguments) return arguments.error();
        if (arguments.value().is_object()) return std::optional<ToolRequest>({name, arguments.value()});
    }
    return make_error("The arguments of [[tool " + name + " ...]] must be one JSON object of at most " +
                      std::to_string(kMaxArgumentsBytes) + " bytes followed by ]]");
}

// Arguments for an offered tool named in passing: every required text parameter gets the question.
json offered_tool_arguments(const json& tool, const std::string& question) {
    json arguments = json::object();
    const json parameters = tool["function"].value("parameters", json::object());
    const json properties = parameters.value("properties", json::object());
    for (const auto& required : parameters.value("required", json::array())) {
        if (!required.is_string()) continue;
        const std::string key = required.get<std::string>();
        // A schema may give `type` as a list; only the plain text type gets the question.
        if (properties.contains(key) && properties[key].contains("type") && properties[key]["type"] == "string") {
            arguments[key] = question;
        }
    }
    return arguments;
}

// The offered tool whose name the question mentions, if any.
std::optional<ToolRequest> offered_tool(const json& tools, const std::string& question) {
    if (!tools.is_array()) return std::nullopt;
    const std::string lowered_question = to_lower(question);
    for (const auto& tool : tools) {
        const std::string name = tool.is_object() ? tool.value("function", json::object()).value("name", "") : "";
        if (name == kGoalReportTool) continue;
        if (!name.empty() && lowered_question.find(to_lower(name)) != std::string::npos)
            return ToolRequest{name, offered_tool_arguments(tool, question)};
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<ToolRequest>> requested_tool(const json& request, ToolMarkers markers) {
    const json context = request.value("context", json::array());
    if (context.is_array() && tool_answered(context)) return std::optional<ToolRequest>();
    const std::string question = last_user_text(request);
    if (markers == ToolMarkers::Honoured) {
        auto named = test_form(question);
        if (!named || named.value()) return named;
    }
    return offered_tool(request.value("tools", json::array()), question);
}

bool tool_answered(const json& context) {
    for (auto message = context.rbegin(); message != context.rend(); ++message) {
        if (is_role(*message, "user")) return false;
        if (is_role(*message, "tool")) return true;
    }
    return false;
}

std::string tool_results_answer(const json& context) {
    auto first_result = context.end();
    for (auto message = context.begin(); message != context.end(); ++message) {
        if (is_role(*message, "user")) first_result = context.end();
        else if (is_role(*message, "tool") && first_result == context.end()) first_result = message;
    }
    std::string answer = "Here is what the tools returned:\n";
    for (auto message = first_result; message != context.end(); ++message) {
        if (!is_role(*message, "tool")) continue;
        std::string content = text_of(message->value("content", json()));
        if (content.size() > kMaxQuotedResult) content = std::string(utf8_prefix(content, kMaxQuotedResult)) + "...";
        answer += "\n- **" + message->value("name", std::string("tool")) + "**: " + content;
    }
    return answer + "\n";
}

}  // namespace ostrelle::service
