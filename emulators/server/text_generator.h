// The local text generator behind the AI and conversation endpoints. It is no model: it builds Markdown
// from the prompt it is given, deterministically, so tests and demos see stable answers. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::service {

// A meeting prompt (one that asks for a document from transcriptions) gets "Summary", "Overview",
// "Conclusions" and "Action Items" sections drawn from the transcript lines; any other prompt gets a
// short Markdown answer that quotes it.
std::string generate_text(std::string_view prompt);

// An answer to a question over search results: names the question and lists the titles found.
std::string answer_from_documents(std::string_view question, const std::vector<std::string>& titles);

// Splits an answer into the pieces a stream sends, a few words each, so clients see it grow.
std::vector<std::string> stream_pieces(std::string_view text);

}  // namespace ostrelle::service
