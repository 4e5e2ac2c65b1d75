// The AI endpoints: the chat-completion event stream, the line data streams, the voice upload and the
// image maker. Every request must carry the configured access value, which is never logged.
// Handlers run on the server's worker threads; the transcriber says its own contract.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "settings.h"
#include "tool_request.h"
#include "transcriber_pool.h"

namespace ostrelle::service {

// The chat-completion chunks of one answer to a stream request body: the call of the tool its last user
// message asks for (tool_request.h), the goal interview's next question or its tool call where the
// request offers "createGoalReport" (goal_interview.h), or the generated text in pieces, or one error
// chunk when the tool form is malformed. The caller frames each as an event and ends with "[DONE]".
std::vector<nlohmann::json> completion_chunks(const nlohmann::json& request, ToolMarkers markers);

// The lines of a data stream carrying `text` in pieces and a finish line.
std::string data_stream(const std::string& text);

class AiService {
public:
    AiService(const Settings& settings, std::unique_ptr<TranscriberPool> transcribers);
    void install(httplib::Server& server);

private:
    bool signed_request(const httplib::Request& req, const nlohmann::json& body) const;
    void complete(const httplib::Request& req, httplib::Response& res);
    using BodyCheck = Result<void> (*)(const nlohmann::json&);
    void text_stream(const httplib::Request& req, httplib::Response& res, BodyCheck check,
                     std::string (*prompt_of)(const nlohmann::json&),
                     std::string (*answer_of)(const nlohmann::json&, const std::string&));
    void voice(const httplib::Request& req, httplib::Response& res);
    void image(const httplib::Request& req, httplib::Response& res);
    void serve_image(const httplib::Request& req, httplib::Response& res);

    const Settings& m_settings;
    std::unique_ptr<TranscriberPool> m_transcribers;
};

}  // namespace ostrelle::service
