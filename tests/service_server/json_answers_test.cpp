// JSON answers of the local generator: the suggested-task reply the task picker parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai_service.h"
#include "json_answers.h"

using nlohmann::json;
using namespace ostrelle::service;

namespace {

const char* kSystem =
    "You are part of Halvorn: AI for Teams Win application.\n"
    "Your role is to suggest one or multiple tasks for the user to do based on their note.\n"
    "Max three most important tasks.\nRespond only with valid json.\n"
    "{\"tasks\": [{\"title\": \"Task title\", \"description\": \"Task description\"}]}";

json suggestion_context(const std::string& note, const std::string& today = "") {
    json context = {{{"role", "system"}, {"content", kSystem}}};
    if (!today.empty()) context.push_back({{"role", "user"}, {"content", today}});
    context.push_back({{"role", "user"}, {"content", "\nTitle: Monday\n" + note + "\n"}});
    return context;
}

std::string streamed_text(const json& request) {
    std::string text;
    for (const auto& chunk : completion_chunks(request, ToolMarkers::Ignored))
        text += chunk["choices"][0]["delta"].value("content", "");
    return text;
}

}  // namespace

TEST(JsonAnswers, AtMostThreeTasksWorkFirstFromTheNote) {
    const json answer = json_answer(
        suggestion_context("The weather was fine. I need to fix the login bug. We should review the design doc! "
                           "Lunch was late. Please send the invoice to Ada. I will plan the sprint."));
    ASSERT_TRUE(answer["tasks"].is_array());
    ASSERT_EQ(answer["tasks"].size(), 3u);
    EXPECT_EQ(answer["tasks"][0]["title"], "I need to fix the login bug");
    EXPECT_EQ(answer["tasks"][0]["description"], "I need to fix the login bug.");
    EXPECT_EQ(answer["tasks"][1]["title"], "We should review the design doc");
    EXPECT_EQ(answer["tasks"][2]["title"], "Please send the invoice to Ada");
}

TEST(JsonAnswers, ADocumentGivenAsJsonCountsByItsTextAndTodaysTasksAreLeftOut) {
    const json document = {
        {"type", "doc"},
        {"content",
         {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Write the release notes"}}}}},
          {{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "call the printer"}}}}}}}};
    const json answer = json_answer(suggestion_context(
        document.dump(2), "Today I will work on following tasks: Write the release notes (status=TODO) ."));
    ASSERT_EQ(answer["tasks"].size(), 1u);
    EXPECT_EQ(answer["tasks"][0]["title"], "Call the printer");
}

TEST(JsonAnswers, TheStreamCarriesTheObjectOnlyWhenAJsonObjectIsAskedFor) {
    json request = {{"query", ""},
                    {"context", suggestion_context("We must ship the build.")},
                    {"responseFormat", {{"type", "json_object"}}}};
    const json parsed = json::parse(streamed_text(request));
    EXPECT_EQ(parsed["tasks"][0]["title"], "We must ship the build");
    request.erase("responseFormat");
    EXPECT_TRUE(json::parse(streamed_text(request), nullptr, false).is_discarded());
    // Without a task prompt, JSON mode answers in one field.
    const json plain = {{"context", {{{"role", "user"}, {"content", "hello"}}}},
                        {"responseFormat", {{"type", "json_object"}}}};
    EXPECT_TRUE(json::parse(streamed_text(plain))["answer"].is_string());
}

TEST(JsonAnswers, TheChannelPromptGetsCategoriesOfLabelsForTheRoleWithoutTheChosenOnes) {
    const json context = {
        {{"role", "system"},
         {"content",
          "You are part of Ostrelle - app to help people write more about work.\n"
          "Your task is to suggest channels (labels) based on the user's role and needs.\n"
          "Format your response as a JSON object with categories and their labels:\n"
          "{\"categories\": [{\"title\": \"Category title\", \"labels\": [{\"name\": \"channel\"}]}]}"}},
        {{"role", "user"},
         {"content",
          "User input: I'm a product manager\n\nAlready selected channels: general, roadmap\n\n"
          "Please suggest additional channels."}}};
    const json answer = json_answer(context);
    ASSERT_TRUE(answer["categories"].is_array()) << answer.dump();
    ASSERT_EQ(answer["categories"].size(), 2u);
    EXPECT_EQ(answer["categories"][0]["title"], "Product");
    std::vector<std::string> names;
    for (const auto& category : answer["categories"]) {
        for (const auto& label : category["labels"]) {
            names.push_back(label["name"]);
            EXPECT_FALSE(label["description"].get<std::string>().empty());
            EXPECT_FALSE(label["emoji"].get<std::string>().empty());
        }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "roadmap"), 0) << "a channel already chosen";
    EXPECT_EQ(std::count(names.begin(), names.end(), "discovery"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "retro"), 1);
}
