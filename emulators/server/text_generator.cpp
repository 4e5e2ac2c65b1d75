#include "text_generator.h"

#include "codec.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ostrelle::service {

namespace {

constexpr std::string_view kTranscriptMarker = "Create a document from the following transcriptions: ";
constexpr std::string_view kNotesMarker = "Combine with the following notes from the user: ";
constexpr std::string_view kContentMarker = "content:";
constexpr std::size_t kSummarySentences = 3;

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

// Sentences as the generator writes them: each closed with a full stop when it has no mark of its own.
std::vector<std::string> closed_sentences(std::string_view text) {
    auto sentences = sentences_in(text);
    for (auto& sentence : sentences) {
        const char last = sentence.back();
        if (last != '.' && last != '!' && last != '?') sentence += '.';
    }
    return sentences;
}

std::string joined(const std::vector<std::string>& sentences, std::size_t at_most) {
    std::string out;
    for (std::size_t i = 0; i < sentences.size() && i < at_most; ++i) out += (i == 0 ? "" : " ") + sentences[i];
    return out;
}

// The user's notes are material like the transcript: they join the summary in their own words.
std::string meeting_document(std::string_view prompt) {
    const auto lines = transcript_lines(prompt);
    const auto notes = closed_sentences(user_notes(prompt));
    std::string out = "## Summary\n\n";
    std::vector<std::string> summary;
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        const auto sentences = closed_sentences(lines[i]);
        summary.insert(summary.end(), sentences.begin(), sentences.end());
    }
    summary.insert(summary.end(), notes.begin(), notes.end());
    out += summary.empty() ? "Nothing was said in this meeting.\n" : joined(summary, summary.size()) + "\n";
    out += "\n## Overview\n\n";
    if (lines.empty()) out += "- Nothing was discussed.\n";
    for (const auto& line : lines) out += "- " + line + "\n";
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

// A request to summarise names its material after "Content:" (the daily summary's form) or, failing
// that, after its first colon; the instruction before it is never part of the answer.
std::optional<std::string_view> summary_material(std::string_view prompt) {
    const std::string lowered = to_lower(prompt);
    if (lowered.find("summari") == std::string::npos) return std::nullopt;
    std::size_t at = lowered.find(std::string(kContentMarker));
    if (at != std::string::npos) return prompt.substr(at + kContentMarker.size());
    at = prompt.find(':');
    if (at == std::string_view::npos) return std::string_view{};
    return prompt.substr(at + 1);
}

}  // namespace

std::vector<std::string> sentences_in(std::string_view text) {
    std::vector<std::string> sentences;
    std::string current;
    const auto flush = [&] {
        std::string_view sentence = trim(current);
        while (!sentence.empty() && (sentence.front() == '-' || sentence.front() == '*' || sentence.front() == '['))
            sentence = trim(sentence.substr(sentence.front() == '[' ? std::min<std::size_t>(3, sentence.size()) : 1));
        if (!sentence.empty()) sentences.emplace_back(sentence);
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            flush();
            continue;
        }
        current += c;
        const bool end_mark = c == '.' || c == '!' || c == '?';
        if (end_mark && (i + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[i + 1])))) flush();
    }
    flush();
    return sentences;
}

std::string generate_text(std::string_view prompt) {
    if (prompt.find(kTranscriptMarker) != std::string_view::npos) return meeting_document(prompt);
    if (const auto material = summary_material(prompt)) {
        const auto sentences = closed_sentences(*material);
        if (sentences.empty()) return "There is no text to summarize yet.";
        // A daily update's template is its questions; the summary is what the user wrote beside them.
        std::vector<std::string> statements;
        for (const auto& sentence : sentences) {
            if (sentence.back() != '?') statements.push_back(sentence);
        }
        return joined(statements.empty() ? sentences : statements, kSummarySentences);
    }
    return "I found nothing to answer that from yet. Add a few notes or entries, then ask again.";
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
