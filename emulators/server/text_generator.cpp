#include "text_generator.h"

#include "codec.h"

#include <algorithm>
#include <cctype>

namespace ostrelle::service {

namespace {

constexpr std::string_view kTranscriptMarker = "Create a document from the following transcriptions: ";
constexpr std::string_view kNotesMarker = "Combine with the following notes from the user: ";

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The transcript lines of a meeting prompt: after the marker, up to the user's notes, without the
// full stop that closes the list.
std::vector<std::string> transcript_lines(std::string_view prompt) {
    std::string_view body = prompt.substr(prompt.find(kTranscriptMarker) + kTranscriptMarker.size());
    body = body.substr(0, body.find(kNotesMarker));
    body = trim(body);
    if (!body.empty() && body.back() == '.') body.remove_suffix(1);
    return lines_of(body);
}

std::string user_notes(std::string_view prompt) {
    const std::size_t at = prompt.find(kNotesMarker);
    if (at == std::string_view::npos) return {};
    std::string_view notes = trim(prompt.substr(at + kNotesMarker.size()));
    if (!notes.empty() && notes.back() == '.') notes.remove_suffix(1);
    return std::string(trim(notes));
}

bool looks_like_task(std::string_view line) {
    const std::string lowered = to_lower(line);
    for (std::string_view cue :
         {"will ", "should ", "need to", "needs to", "todo", "to do", "action", "must ", "let's", "please"}) {
        if (lowered.find(cue) != std::string::npos) return true;
    }
    return false;
}

std::string meeting_document(std::string_view prompt) {
    const auto lines = transcript_lines(prompt);
    const std::string notes = user_notes(prompt);
    std::string out = "## Summary\n\n";
    out += lines.empty()
               ? "Nothing was said in this meeting.\n"
               : "The meeting covered " + std::to_string(lines.size()) + (lines.size() == 1 ? " point" : " points") +
                     ", opening with: \"" + lines.front() + "\"\n";
    out += "\n## Overview\n\n";
    for (const auto& line : lines) out += "- " + line + "\n";
    if (!notes.empty()) out += "\nNotes from the user: " + notes + "\n";
    out += "\n## Conclusions\n\n";
    out += lines.empty() ? "No conclusions were reached.\n" : "- " + lines.back() + "\n";
    out += "\n## Action Items\n\n";
    bool any_task = false;
    for (const auto& line : lines) {
        if (!looks_like_task(line)) continue;
        out += "- [ ] " + line + "\n";
        any_task = true;
    }
    if (!any_task) out += "- No action items were named.\n";
    return out;
}

}  // namespace

std::string generate_text(std::string_view prompt) {
    if (prompt.find(kTranscriptMarker) != std::string_view::npos) return meeting_document(prompt);
    const auto lines = lines_of(prompt);
    std::string out = "## Answer\n\n";
    if (lines.empty()) return out + "There is nothing to answer yet.\n";
    out += "You asked about:\n\n";
    for (const auto& line : lines) out += "> " + line + "\n";
    out += "\nThis answer was written by the local generator from your words alone.\n";
    return out;
}

std::string answer_from_documents(std::string_view question, const std::vector<std::string>& titles) {
    std::string out = "For \"" + std::string(trim(question)) + "\" ";
    if (titles.empty()) return out + "nothing in your organization matches.";
    out += "I found " + std::to_string(titles.size()) + (titles.size() == 1 ? " entry" : " entries") + ":";
    for (const auto& title : titles) out += "\n- " + (title.empty() ? std::string("(untitled)") : title);
    return out;
}

std::vector<std::string> stream_pieces(std::string_view text) {
    constexpr int kWordsPerPiece = 3;
    std::vector<std::string> pieces;
    std::string piece;
    int words = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        piece += text[i];
        const bool word_end = std::isspace(static_cast<unsigned char>(text[i])) &&
                              (i + 1 == text.size() || !std::isspace(static_cast<unsigned char>(text[i + 1])));
        if (word_end && ++words == kWordsPerPiece) {
            pieces.push_back(std::move(piece));
            piece.clear();
            words = 0;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace ostrelle::service
