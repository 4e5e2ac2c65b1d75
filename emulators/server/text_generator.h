// The local text generator behind the AI and conversation endpoints. It is no model: it answers from the
// material a prompt carries, deterministically, so tests and demos see stable answers; it never repeats
// the prompt's instructions. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::service {

// A meeting prompt (one that asks for a document from transcriptions) gets "Summary", "Overview",
// "Conclusions" and "Action Items" sections drawn from the transcript lines and the user's notes; a
// request to summarise gets the first sentences of its material; any other prompt a short reply that
// there is nothing to answer from.
std::string generate_text(std::string_view prompt);

// An answer to a question over search results: names the question and lists the titles found.
std::string answer_from_documents(std::string_view question, const std::vector<std::string>& titles);

// The sentences of a text as written: split after ".", "!" or "?" before a blank and at line ends, with
// list and task markers ("-", "*", "[ ]") taken off their starts.
std::vector<std::string> sentences_in(std::string_view text);

// Splits an answer into the pieces a stream sends, a few words each, so clients see it grow.
std::vector<std::string> stream_pieces(std::string_view text);

}  // namespace ostrelle::service
