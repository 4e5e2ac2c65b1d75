#include "json_answers.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "chat_message.h"
#include "codec.h"
#include "json_reader.h"
#include "text_generator.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxTasks = 3;
constexpr std::size_t kMaxTitle = 60;
constexpr std::string_view kTitleLine = "Title: ";
constexpr std::string_view kTodayMarker = "Today I will work on following tasks: ";

std::vector<std::string> messages_of(const json& context, std::string_view role) {
    std::vector<std::string> texts;
    if (!context.is_array()) return texts;
    for (const auto& message : context) {
        if (message.is_object() && message.value("role", "") == role)
            texts.push_back(text_of(message.value("content", json())));
    }
    return texts;
}

// The text of a rich-text document: its text nodes, one line per block.
void document_text(const json& node, std::string& out) {
    if (!node.is_object()) return;
    if (node.contains("text") && node["text"].is_string()) out += node["text"].get<std::string>();
    if (node.contains("content") && node["content"].is_array()) {
        for (const auto& child : node["content"]) document_text(child, out);
    }
    const std::string type = node.value("type", "");
    if (type == "paragraph" || type == "heading" || type == "listItem" || type == "taskItem") out += '\n';
}

// The note of a suggestion prompt: the last user message without its "Title: " line; a document given as
// JSON text becomes its text.
std::string note_of(const json& context) {
    const auto users = messages_of(context, "user");
    if (users.empty()) return {};
    std::string note;
    std::string_view rest = users.back();
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = trim(rest.substr(0, end));
        if (!line.starts_with(kTitleLine)) (note += line) += '\n';
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // A text past the nesting limit stays text, like one that is not JSON.
    const auto document = read_json(note, "The note");
    if (document && document.value().is_object()) {
        std::string text;
        document_text(document.value(), text);
        return text;
    }
    return note;
}

bool reads_as_work(std::string_view sentence) {
    const std::string lowered = " " + to_lower(sentence);
    for (std::string_view cue :
         {" will ",  " should ", " need to", " needs to", " todo",   " to do", " must ", " let's",
          " please", " fix",     " write",   " prepare",  " review", " send",  " call",  " finish",
          " plan",   " update",  " check",   " ask ",     " book",   " draft", " ship"}) {
        if (lowered.find(cue) != std::string::npos) return true;
    }
    return false;
}

// A title from a sentence: without its closing mark, at most 60 characters cut at a word, capitalised.
std::string title_of(std::string_view sentence) {
    while (!sentence.empty() && (sentence.back() == '.' || sentence.back() == '!' || sentence.back() == '?'))
        sentence.remove_suffix(1);
    std::string title(trim(sentence));
    if (title.size() > kMaxTitle) {
        std::size_t cut = title.rfind(' ', kMaxTitle);
        if (cut == std::string::npos || cut == 0) cut = kMaxTitle;
        title.resize(cut);
    }
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

bool listed_for_today(const std::vector<std::string>& users, const std::string& title) {
    const std::string wanted = to_lower(title) + " (status=";
    return std::any_of(users.begin(), users.end(), [&](const std::string& message) {
        return message.starts_with(kTodayMarker) && to_lower(message).find(wanted) != std::string::npos;
    });
}

bool asks_for_tasks(const json& context) {
    for (const auto& system : messages_of(context, "system")) {
        const std::string lowered = to_lower(system);
        if (lowered.find("\"tasks\"") != std::string::npos ||
            (lowered.find("suggest") != std::string::npos && lowered.find("task") != std::string::npos))
            return true;
    }
    return false;
}

json suggested_tasks(const json& context) {
    const auto users = messages_of(context, "user");
    std::vector<std::string> sentences = sentences_in(note_of(context));
    std::stable_partition(sentences.begin(), sentences.end(), reads_as_work);
    json tasks = json::array();
    std::vector<std::string> titles;
    for (const auto& sentence : sentences) {
        if (tasks.size() == kMaxTasks) break;
        const std::string title = title_of(sentence);
        if (title.empty() || listed_for_today(users, title)) continue;
        if (std::find(titles.begin(), titles.end(), title) != titles.end()) continue;
        titles.push_back(title);
        tasks.push_back({{"title", title}, {"description", std::string(trim(sentence))}});
    }
    return {{"tasks", tasks}};
}

// The onboarding's channel prompt asks for {"categories": [...]} of labels.
bool asks_for_channels(const json& context) {
    for (const auto& system : messages_of(context, "system")) {
        const std::string lowered = to_lower(system);
        if (lowered.find("\"categories\"") != std::string::npos && lowered.find("channel") != std::string::npos)
            return true;
    }
    return false;
}

struct ChannelIdea {
    std::string_view name;
    std::string_view description;
    std::string_view emoji;
    std::string_view heading;
};

struct RoleChannels {
    std::vector<std::string_view> cues;
    std::string_view category;
    std::vector<ChannelIdea> ideas;
};

const std::vector<RoleChannels>& role_channels() {
    static const std::vector<RoleChannels> table = {
        {{"product"},
         "Product",
         {{"roadmap", "Plans, priorities and what ships when", "🗺️", "Next up:"},
          {"discovery", "Customer interviews and what they taught us", "🔍", "Learned:"},
          {"metrics", "The numbers that show how the product does", "📈", "This week:"}}},
        {{"engineer", "developer", "programmer", "software", "devops"},
         "Engineering",
         {{"releases", "What went out and what is next", "🚀", "Shipped:"},
          {"incidents", "Outages, their causes and the fixes", "🚨", "What happened:"},
          {"techdebt", "Code that needs care before it slows us down", "🧹", "To clean up:"}}},
        {{"design", "ux", "ui "},
         "Design",
         {{"critique", "Work in progress shared for feedback", "🎨", "Looking for feedback on:"},
          {"research", "User research and its findings", "🧪", "Findings:"}}},
        {{"sales", "account"},
         "Sales",
         {{"deals", "Deals in progress and their next steps", "🤝", "Next step:"},
          {"pipeline", "The week's pipeline at a glance", "📊", "This week:"}}},
        {{"marketing", "content", "brand"},
         "Marketing",
         {{"campaigns", "Campaigns planned, running and their results", "📣", "Goal:"},
          {"content", "Posts, articles and their schedule", "✍️", "Draft:"}}},
        {{"support", "customer success", "service"},
         "Support",
         {{"tickets", "Hard cases and how they were solved", "🎫", "Case:"},
          {"voice", "What customers ask for most", "🗣️", "Heard this week:"}}},
    };
    return table;
}

const std::vector<ChannelIdea>& team_channels() {
    static const std::vector<ChannelIdea> ideas = {
        {"retro", "What went well and what to change", "🔁", "Went well:"},
        {"wins", "Small and big wins worth sharing", "🏆", "Win:"},
        {"learning", "Things learned, read or tried", "📚", "Learned:"},
    };
    return ideas;
}

// The names the prompt says are taken: "Already selected channels: a, b".
std::vector<std::string> taken_channels(const json& context) {
    constexpr std::string_view kTaken = "Already selected channels:";
    std::vector<std::string> taken;
    for (const auto& message : messages_of(context, "user")) {
        const std::size_t at = message.find(kTaken);
        if (at == std::string::npos) continue;
        std::string_view rest = std::string_view(message).substr(at + kTaken.size());
        rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
        while (!rest.empty()) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            const std::string name = to_lower(trim(rest.substr(0, comma)));
            if (!name.empty()) taken.push_back(name);
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return taken;
}

json channel_label(const ChannelIdea& idea) {
    const std::string template_html = "<h3>" + std::string(idea.heading) + "</h3><ul><li><p></p></li></ul>";
    return {{"name", idea.name},
            {"description", idea.description},
            {"emoji", idea.emoji},
            {"template", template_html},
            {"templateTitle", "{USERNAME} - {MMM} {YYYY}"},
            {"period", 7}};
}

// Channels for the role the user describes, then a few every team can use; none the user already chose.
json suggested_channels(const json& context) {
    const auto users = messages_of(context, "user");
    std::string role = users.empty() ? std::string() : users.back();
    role = to_lower(role.substr(0, std::min(role.find("Already selected channels:"), role.size())));
    const auto taken = taken_channels(context);
    const auto add = [&](json& labels, const ChannelIdea& idea) {
        if (std::find(taken.begin(), taken.end(), idea.name) == taken.end()) labels.push_back(channel_label(idea));
    };
    json categories = json::array();
    for (const auto& group : role_channels()) {
        const bool matches = std::any_of(group.cues.begin(), group.cues.end(),
                                         [&](std::string_view cue) { return role.find(cue) != std::string::npos; });
        if (!matches) continue;
        json labels = json::array();
        for (const auto& idea : group.ideas) add(labels, idea);
        if (!labels.empty()) categories.push_back({{"title", group.category}, {"labels", labels}});
    }
    json labels = json::array();
    for (const auto& idea : team_channels()) add(labels, idea);
    if (!labels.empty()) categories.push_back({{"title", "Team"}, {"labels", labels}});
    return {{"categories", categories}};
}

}  // namespace

bool wants_json_object(const json& request) {
    if (!request.is_object()) return false;
    const auto format = request.find("responseFormat");
    return format != request.end() && format->is_object() && format->value("type", "") == "json_object";
}

json json_answer(const json& context) {
    // The channel prompt also speaks of a "task" to "suggest": it is recognised first.
    if (asks_for_channels(context)) return suggested_channels(context);
    if (asks_for_tasks(context)) return suggested_tasks(context);
    const auto users = messages_of(context, "user");
    return {{"answer", generate_text(users.empty() ? std::string() : users.back())}};
}

}  // namespace ostrelle::service
