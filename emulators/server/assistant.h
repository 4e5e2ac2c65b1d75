// The local generator's answers for the note editor: continuations of the line being written, and
// the assistant's replies about the note, with per-paragraph proposals where a rewrite is asked
// for. Deterministic and pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostrelle::service {

// One text block of the note that carries a node id.
struct NoteNode {
    std::string id;
    std::string text;
};

// The paragraphs and headings of the chat request's entry (`entry.content`, the document or its
// JSON text) that have a node id and some text, in document order.
std::vector<NoteNode> note_nodes(const nlohmann::json& entry);

// A short continuation of `line`, or nothing when the line already ends its sentence. The client drops
// one leading blank or quote, so a continuation that needs a blank before it starts with two.
std::string suggest_continuation(std::string_view line);

// The line a suggestion request continues: the context's current line, else the prompt's tail.
std::string suggestion_line(const nlohmann::json& body);

// The assistant's Markdown reply to the last user message about the note. A request to improve
// the writing or fix the grammar ends with a `<note>` block of `nodeId` proposals.
std::string assistant_reply(std::string_view question, const std::vector<NoteNode>& nodes);

// The rewrite a proposal carries: blanks collapsed, a lone "i" capitalised, the first letter
// capitalised and a full stop at the end; `improve` also drops filler words.
std::string rewrite_sentence(std::string_view text, bool improve);

}  // namespace ostrelle::service
