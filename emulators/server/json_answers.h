// Answers in JSON for stream requests that ask for a JSON object (`responseFormat` {"type": "json_object"}).
// Like the text generator it is no model: it builds the object from the request, deterministically. Pure;
// any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace ostrelle::service {

// Whether the request's `responseFormat` asks for a JSON object.
bool wants_json_object(const nlohmann::json& request);

// The object for a request's context. When the system messages ask for tasks, {"tasks": [...]} with up to
// three {"title", "description"} drawn from the sentences of the last user message (the text of a document
// given as JSON counts), those that read as work to do first, leaving out any the context already lists as
// today's tasks; otherwise {"answer": the generated text}.
nlohmann::json json_answer(const nlohmann::json& context);

}  // namespace ostrelle::service
