#include "assistant.h"

#include <cctype>

#include "codec.h"
#include "json_reader.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxNodes = 200;

std::string text_of_node(const json& node) {
    if (!node.is_object()) return {};
    if (node.value("type", "") == "text") return node.value("text", "");
    std::string text;
    const auto children = node.find("content");
    if (children != node.end() && children->is_array()) {
        for (const auto& child : *children) text += text_of_node(child);
    }
    return text;
}

void collect(const json& node, std::vector<NoteNode>& out, int depth) {
    if (!node.is_object() || depth > 32 || out.size() >= kMaxNodes) return;
    const std::string type = node.value("type", "");
    if (type == "paragraph" || type == "heading") {
        const json attrs = node.value("attrs", json::object());
        const auto id = attrs.is_object() ? attrs.find("nodeId") : attrs.end();
        std::string text(trim(text_of_node(node)));
        if (id != attrs.end() && id->is_string() && !id->get<std::string>().empty() && !text.empty())
            out.push_back({id->get<std::string>(), std::move(text)});
        return;
    }
    const auto children = node.find("content");
    if (children == node.end() || !children->is_array()) return;
    for (const auto& child : *children) collect(child, out, depth + 1);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return to_lower(haystack).find(needle) != std::string::npos;
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

const char* const kFillers[] = {"really", "very", "just", "basically", "actually", "quite"};

bool is_filler(const std::string& word) {
    const std::string lowered = to_lower(word);
    for (const char* filler : kFillers) {
        if (lowered == filler) return true;
    }
    return false;
}

}  // namespace

std::vector<NoteNode> note_nodes(const json& entry) {
    std::vector<NoteNode> nodes;
    if (!entry.is_object()) return nodes;
    json document = entry.value("content", json());
    if (document.is_string()) {
        // A text past the nesting limit is no document, like one that is not JSON.
        auto parsed = read_json(document.get<std::string>(), "The note");
        document = parsed ? std::move(parsed.value()) : json();
    }
    collect(document, nodes, 0);
    return nodes;
}

std::string rewrite_sentence(std::string_view text, bool improve) {
    std::string out;
    for (const auto& word : words_of(text)) {
        if (improve && is_filler(word)) continue;
        if (!out.empty()) out += ' ';
        out += word == "i" ? "I" : word;
    }
    if (out.empty()) return out;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    const char last = out.back();
    if (last != '.' && last != '!' && last != '?' && last != ':') out += '.';
    return out;
}

std::string suggest_continuation(std::string_view line) {
    static const char* const kEndings[] = {"and then we ship it.", "so the team can review it tomorrow.",
                                           "which keeps everyone on the same page.", "before the end of the week."};
    const std::string_view trimmed = trim(line);
    if (trimmed.empty()) return {};
    std::size_t hash = 0;
    for (char c : trimmed) hash = hash * 31 + static_cast<unsigned char>(c);
    std::string ending = kEndings[hash % std::size(kEndings)];
    const char last = trimmed.back();
    // A finished sentence is the user's to go on with: there is nothing of theirs to continue.
    if (last == '.' || last == '!' || last == '?') return {};
    // A line ending in a blank needs none; otherwise a comma joins the clause, with no blank to lose.
    if (std::isspace(static_cast<unsigned char>(line.back()))) return ending;
    return ", " + ending;
}

std::string suggestion_line(const json& body) {
    const json options = body.value("options", json::object());
    const json context = options.is_object() ? options.value("context", json::object()) : json::object();
    const json content = context.is_object() ? context.value("content", json::object()) : json::object();
    if (content.is_object()) {
        const auto line = content.find("currentLine");
        if (line != content.end() && line->is_string() && !trim(line->get<std::string>()).empty())
            return line->get<std::string>();
    }
    const std::string prompt = body.value("prompt", "");
    return prompt.size() > 200 ? prompt.substr(prompt.size() - 200) : prompt;
}

std::string assistant_reply(std::string_view question, const std::vector<NoteNode>& nodes) {
    const bool improve = contains(question, "improve the writing");
    const bool grammar = contains(question, "fix the grammar");
    if (nodes.empty()) return "Your note is empty so far. Write a few lines and ask me again.";
    if (improve || grammar) {
        std::string block;
        int changed = 0;
        for (const auto& node : nodes) {
            const std::string rewritten = rewrite_sentence(node.text, improve);
            if (rewritten == node.text) continue;
            block += "<nodeId originalId=\"" + xml_escape(node.id) + "\">" + xml_escape(rewritten) + "</nodeId>";
            ++changed;
        }
        if (changed == 0) return "Your note already reads well; I would not change a paragraph.";
        return std::string(improve ? "Here is a clearer version" : "Here are the corrections") + " of " +
               std::to_string(changed) + (changed == 1 ? " paragraph" : " paragraphs") +
               ". Apply the ones you like.\n\n<note>" + block + "</note>";
    }
    std::string out = "Here is what your note covers:\n\n";
    for (std::size_t i = 0; i < nodes.size() && i < 5; ++i) out += "- " + nodes[i].text + "\n";
    return out;
}

}  // namespace ostrelle::service
