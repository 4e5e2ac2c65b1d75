#include "ai_service.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include "assistant.h"
#include "chat_message.h"
#include "client_connection.h"
#include "codec.h"
#include "durable_file.h"
#include "goal_interview.h"
#include "http_common.h"
#include "json_answers.h"
#include "json_reader.h"
#include "text_generator.h"
#include "tool_request.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxAiBodyBytes = 32 * 1024 * 1024;

// The question of a stream request: its query, else the last user message of its context.
std::string question_of(const json& request) {
    std::string query = request.value("query", "");
    if (!query.empty()) return query;
    const json context = request.value("context", json::array());
    for (auto message = context.rbegin(); message != context.rend(); ++message) {
        if (message->is_object() && message->value("role", "") == "user")
            return text_of(message->value("content", json()));
    }
    return {};
}

json chunk(const json& delta, const json& finish_reason) {
    return {{"id", "chatcmpl-local"},
            {"object", "chat.completion.chunk"},
            {"created", unix_seconds()},
            {"model", "local-generator"},
            {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish_reason}}})}};
}

std::vector<json> tool_call_chunks(const ToolRequest& tool) {
    const std::string& name = tool.name;
    const std::string arguments = tool.arguments.dump();
    std::vector<json> chunks;
    // Id and name first, then the arguments in two fragments, as hosted models stream them.
    chunks.push_back(chunk({{"role", "assistant"},
                            {"content", nullptr},
                            {"tool_calls", json::array({{{"index", 0},
                                                         {"id", "call_" + random_uuid().substr(0, 8)},
                                                         {"type", "function"},
                                                         {"function", {{"name", name}, {"arguments", ""}}}}})}},
                           nullptr));
    // Split on a character boundary: each fragment travels as a JSON text of its own.
    const std::size_t half = utf8_prefix(arguments, arguments.size() / 2).size();
    for (const std::string& fragment : {arguments.substr(0, half), arguments.substr(half)}) {
        chunks.push_back(
            chunk({{"tool_calls", json::array({{{"index", 0}, {"function", {{"arguments", fragment}}}}})}}, nullptr));
    }
    chunks.push_back(chunk(json::object(), "tool_calls"));
    return chunks;
}

std::string json_quoted(const std::string& text) { return json(text).dump(); }

// Streams `body` in the pieces given, as separate chunks of the reply.
void stream_reply(httplib::Response& res, const char* content_type, std::vector<std::string> pieces) {
    res.set_header("Cache-Control", "no-cache");
    auto shared = std::make_shared<std::vector<std::string>>(std::move(pieces));
    res.set_chunked_content_provider(content_type, [shared](std::size_t, httplib::DataSink& sink) {
        for (const auto& piece : *shared) {
            if (!sink.write(piece.data(), piece.size())) return false;
        }
        sink.done();
        return true;
    });
}

std::string prompt_from_chat(const json& body) {
    std::string prompt;
    const json messages = body.value("messages", json::array());
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->is_object() && message->value("role", "") == "user")
            return text_of(message->value("content", json()));
    }
    return prompt;
}

std::string prompt_field(const json& body) { return body.value("prompt", ""); }

std::string generated_answer(const json&, const std::string& prompt) { return generate_text(prompt); }

// The assistant answers the last user message from the note the request carries.
std::string chat_answer(const json& body, const std::string& question) {
    return assistant_reply(question, note_nodes(body.value("entry", json::object())));
}

std::string suggestion_answer(const json& body, const std::string&) {
    return suggest_continuation(suggestion_line(body));
}

// A picture drawn from the prompt: two colours from its hash and its first 60 bytes, whole characters
// only, as the caption.
std::string picture_for(std::string_view prompt) {
    const std::string hash = sha256_hex(prompt);
    const std::string caption = xml_escape(utf8_prefix(prompt, 60));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\" viewBox=\"0 0 1024 1024\">"
           "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#" +
           hash.substr(0, 6) + "\"/><stop offset=\"1\" stop-color=\"#" + hash.substr(6, 6) +
           "\"/></linearGradient></defs><rect width=\"1024\" height=\"1024\" fill=\"url(#g)\"/>"
           "<circle cx=\"512\" cy=\"440\" r=\"" +
           std::to_string(120 + std::stoi(hash.substr(12, 2), nullptr, 16)) + "\" fill=\"#" + hash.substr(14, 6) +
           "\" opacity=\"0.8\"/>"
           "<text x=\"512\" y=\"900\" font-family=\"sans-serif\" font-size=\"36\" text-anchor=\"middle\" "
           "fill=\"#fff\">" +
           caption + "</text></svg>";
}

// Field checks: every field an endpoint reads must have the type it is read as. A present field of
// another type, null included, is refused with its path, e.g. "`context[1].role` must be a text".
enum class Kind { Text, Object, List };

bool is_kind(const json& value, Kind kind) {
    switch (kind) {
        case Kind::Text: return value.is_string();
        case Kind::Object: return value.is_object();
        case Kind::List: return value.is_array();
    }
    return false;
}

Result<void> expect(const json& object, const char* key, Kind kind, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end() || is_kind(*found, kind)) return {};
    static constexpr const char* kNames[] = {"a text", "an object", "a list"};
    return make_error("`" + path + "` must be " + kNames[static_cast<int>(kind)]);
}

// Message content: a text, null, or a list of parts whose `type` and `text` are texts.
Result<void> check_content(const json& message, const std::string& path) {
    const auto content = message.find("content");
    if (content == message.end() || !content->is_array()) return {};
    for (std::size_t i = 0; i < content->size(); ++i) {
        const json& part = (*content)[i];
        if (!part.is_object()) continue;
        const std::string at = path + ".content[" + std::to_string(i) + "]";
        if (auto ok = expect(part, "type", Kind::Text, at + ".type"); !ok) return ok;
        if (auto ok = expect(part, "text", Kind::Text, at + ".text"); !ok) return ok;
    }
    return {};
}

Result<void> check_messages(const json& body, const char* key) {
    if (auto ok = expect(body, key, Kind::List, key); !ok) return ok;
    if (!body.contains(key)) return {};
    const json& messages = body[key];
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!messages[i].is_object()) continue;
        const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
        if (auto ok = expect(messages[i], "role", Kind::Text, at + ".role"); !ok) return ok;
        if (auto ok = expect(messages[i], "name", Kind::Text, at + ".name"); !ok) return ok;
        if (auto ok = check_content(messages[i], at); !ok) return ok;
    }
    return {};
}

Result<void> check_tools(const json& body) {
    if (auto ok = expect(body, "tools", Kind::List, "tools"); !ok) return ok;
    if (!body.contains("tools")) return {};
    const json& tools = body["tools"];
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (!tools[i].is_object()) continue;
        const std::string at = "tools[" + std::to_string(i) + "].function";
        if (auto ok = expect(tools[i], "function", Kind::Object, at); !ok) return ok;
        if (!tools[i].contains("function")) continue;
        const json& function = tools[i]["function"];
        if (auto ok = expect(function, "name", Kind::Text, at + ".name"); !ok) return ok;
        if (auto ok = expect(function, "parameters", Kind::Object, at + ".parameters"); !ok) return ok;
        if (!function.contains("parameters")) continue;
        const json& parameters = function["parameters"];
        if (auto ok = expect(parameters, "properties", Kind::Object, at + ".parameters.properties"); !ok) return ok;
        if (auto ok = expect(parameters, "required", Kind::List, at + ".parameters.required"); !ok) return ok;
        if (!parameters.contains("properties")) continue;
        for (const auto& [name, property] : parameters["properties"].items()) {
            if (!property.is_object())
                return make_error("`" + at + ".parameters.properties." + name + "` must be an object");
        }
    }
    return {};
}

// The places the access value may travel in a body.
Result<void> check_signature_fields(const json& body) {
    if (auto ok = expect(body, "signature", Kind::Text, "signature"); !ok) return ok;
    if (auto ok = expect(body, "options", Kind::Object, "options"); !ok) return ok;
    if (!body.contains("options")) return {};
    const json& options = body["options"];
    if (auto ok = expect(options, "signature", Kind::Text, "options.signature"); !ok) return ok;
    if (auto ok = expect(options, "options", Kind::Object, "options.options"); !ok) return ok;
    if (!options.contains("options")) return {};
    return expect(options["options"], "signature", Kind::Text, "options.options.signature");
}

Result<void> check_complete_body(const json& body) {
    if (auto ok = check_signature_fields(body); !ok) return ok;
    if (auto ok = expect(body, "query", Kind::Text, "query"); !ok) return ok;
    if (auto ok = check_messages(body, "context"); !ok) return ok;
    if (auto ok = expect(body, "responseFormat", Kind::Object, "responseFormat"); !ok) return ok;
    if (body.contains("responseFormat")) {
        if (auto ok = expect(body["responseFormat"], "type", Kind::Text, "responseFormat.type"); !ok) return ok;
    }
    return check_tools(body);
}

Result<void> check_prompt_body(const json& body) {
    if (auto ok = check_signature_fields(body); !ok) return ok;
    return expect(body, "prompt", Kind::Text, "prompt");
}

Result<void> check_chat_body(const json& body) {
    if (auto ok = check_signature_fields(body); !ok) return ok;
    return check_messages(body, "messages");
}

}  // namespace

std::vector<json> completion_chunks(const json& request, ToolMarkers markers) {
    const std::string question = question_of(request);
    const json context = request.value("context", json::array());
    auto tool = requested_tool(request, markers);
    if (!tool) return {json{{"error", {{"code", "invalid_request"}, {"message", tool.error().message}}}}};
    if (const auto& asked = tool.value(); asked.has_value()) return tool_call_chunks(*asked);
    const bool answered = context.is_array() && tool_answered(context);
    std::string answer;
    if (offers_goal_report(request) && context.is_array()) {
        if (answered) {
            answer = goal_report_answer(context).value_or(tool_results_answer(context));
        } else {
            GoalInterviewStep step = goal_interview_step(context);
            if (step.report_arguments) return tool_call_chunks({kGoalReportTool, *step.report_arguments});
            answer = step.question;
        }
    } else if (answered) answer = tool_results_answer(context);
    else if (wants_json_object(request)) answer = json_answer(context).dump();
    else answer = generate_text(question);
    std::vector<json> chunks{chunk({{"role", "assistant"}, {"content", ""}}, nullptr)};
    for (const auto& piece : stream_pieces(answer)) chunks.push_back(chunk({{"content", piece}}, nullptr));
    chunks.push_back(chunk(json::object(), "stop"));
    return chunks;
}

std::string data_stream(const std::string& text) {
    std::string lines = "f:" + json{{"messageId", "msg-" + random_uuid()}}.dump() + "\n";
    const auto pieces = stream_pieces(text);
    for (const auto& piece : pieces) lines += "0:" + json_quoted(piece) + "\n";
    const json usage = {{"promptTokens", 0}, {"completionTokens", pieces.size()}};
    lines += "e:" + json{{"finishReason", "stop"}, {"usage", usage}, {"isContinued", false}}.dump() + "\n";
    lines += "d:" + json{{"finishReason", "stop"}, {"usage", usage}}.dump() + "\n";
    return lines;
}

AiService::AiService(const Settings& settings, std::unique_ptr<TranscriberPool> transcribers)
    : m_settings(settings), m_transcribers(std::move(transcribers)) {}

void AiService::install(httplib::Server& server) {
    // Voice uploads wait in the pool's queue, where their clients are watched and a full queue
    // answers busy; the library's own queue would hide them. Enough threads that it never holds any.
    const std::size_t threads = 8 + 4 * static_cast<std::size_t>(m_transcribers->stats().decoders);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(kMaxAiBodyBytes);
    one_request_per_connection(server);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const BodyHeaders body = judge_body_headers(req, kMaxAiBodyBytes);
        if (body == BodyHeaders::Fine) return httplib::Server::HandlerResponse::Unhandled;
        reply_json(res, body_refusal_status(body),
                   {{"error", body == BodyHeaders::TooLarge ? "The request body is too large"
                                                            : "A request body needs a valid Content-Length"}});
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/halvorn-ai/complete", [this](const auto& req, auto& res) { complete(req, res); });
    server.Post("/ostrelle/chat", [this](const auto& req, auto& res) {
        text_stream(req, res, check_chat_body, prompt_from_chat, chat_answer);
    });
    server.Post("/ostrelle/suggestion", [this](const auto& req, auto& res) {
        text_stream(req, res, check_prompt_body, prompt_field, suggestion_answer);
    });
    server.Post("/ostrelle/generate-text", [this](const auto& req, auto& res) {
        text_stream(req, res, check_prompt_body, prompt_field, generated_answer);
    });
    server.Post("/ostrelle/voice", [this](const auto& req, auto& res) { voice(req, res); });
    server.Post("/replicate/flux", [this](const auto& req, auto& res) { image(req, res); });
    server.Get(R"(/generated/([0-9a-f]{64})\.svg)", [this](const auto& req, auto& res) { serve_image(req, res); });
}

// The access value travels in the Authorization header (recorder requests) or in the body, at
// `options.signature`, `options.options.signature` (document generation) or `signature` (images).
bool AiService::signed_request(const httplib::Request& req, const json& body) const {
    std::vector<std::string> offered{req.get_header_value("Authorization")};
    // Only texts count; a value of another type is refused later, by name, for a signed request.
    const auto offer = [&](const json& object, const char* key) {
        const auto found = object.is_object() ? object.find(key) : object.end();
        if (object.is_object() && found != object.end() && found->is_string())
            offered.push_back(found->get<std::string>());
    };
    if (body.is_object()) {
        const auto options = body.find("options");
        if (options != body.end()) {
            offer(*options, "signature");
            if (options->is_object() && options->contains("options")) offer((*options)["options"], "signature");
        }
        offer(body, "signature");
    }
    return std::any_of(offered.begin(), offered.end(),
                       [&](const std::string& value) { return equal_secret(value, m_settings.ai_signature); });
}

void AiService::complete(const httplib::Request& req, httplib::Response& res) {
    const auto read = read_json(req.body);
    if (!read) {
        return reply_json(res, 400, {{"error", {{"code", "invalid_request"}, {"message", read.error().message}}}});
    }
    const json& body = read.value();
    if (body.is_object()) {
        if (auto checked = check_complete_body(body); !checked) {
            return reply_json(res, 400,
                              {{"error", {{"code", "invalid_request"}, {"message", checked.error().message}}}});
        }
    }
    if (!signed_request(req, body))
        return reply_json(res, 401, {{"error", {{"code", "unauthorized"}, {"message", "Invalid signature"}}}});
    const ToolMarkers markers = m_settings.ai_tool_markers ? ToolMarkers::Honoured : ToolMarkers::Ignored;
    std::vector<std::string> events;
    if (!body.is_object() || (question_of(body).empty() && body.value("context", json::array()).empty())) {
        events.push_back(
            "data: " +
            json{{"error", {{"code", "invalid_request"}, {"message", "The request has no query and no context"}}}}
                .dump() +
            "\n\n");
    } else {
        for (const auto& item : completion_chunks(body, markers)) events.push_back("data: " + item.dump() + "\n\n");
    }
    events.push_back("data: [DONE]\n\n");
    stream_reply(res, "text/event-stream", std::move(events));
}

void AiService::text_stream(const httplib::Request& req, httplib::Response& res, BodyCheck check,
                            std::string (*prompt_of)(const json&),
                            std::string (*answer_of)(const json&, const std::string&)) {
    const auto read = read_json(req.body);
    if (!read) {
        res.status = 400;
        return res.set_content(read.error().message, "text/plain; charset=utf-8");
    }
    const json& body = read.value();
    if (body.is_object()) {
        if (auto checked = check(body); !checked) {
            res.status = 400;
            return res.set_content(checked.error().message, "text/plain; charset=utf-8");
        }
    }
    if (!signed_request(req, body)) {
        res.status = 401;
        return res.set_content("Invalid signature", "text/plain; charset=utf-8");
    }
    const std::string prompt = body.is_object() ? prompt_of(body) : std::string();
    std::string lines =
        prompt.empty() ? "3:" + json_quoted("The request has no prompt") + "\n" : data_stream(answer_of(body, prompt));
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        pieces.push_back(lines.substr(start, end - start + 1));
        start = end + 1;
    }
    stream_reply(res, "text/plain; charset=utf-8", std::move(pieces));
}

namespace {

// A stream is what its chunks share: the same client (address, access value, browser) and the
// recording and source the page names; an upload that names none has only its audio format to go
// by (system audio always comes as 48 kHz stereo, a microphone in its device's format). Hashed: the
// access value is not kept.
std::string voice_stream_of(const httplib::Request& req, const DecodedVoice& voice, const std::string& named) {
    const std::string client = req.remote_addr + '\n' + req.get_header_value("Authorization") + '\n' +
                               req.get_header_value("User-Agent") + '\n' + req.get_header_value("Origin");
    if (!named.empty()) return sha256_hex(client) + '|' + named;
    return sha256_hex(client) + ':' + std::to_string(voice.channels) + '/' + std::to_string(voice.sample_rate);
}

constexpr std::size_t kLongestStreamName = 200;
constexpr std::size_t kLongestChunkId = 64;

// An optional name field of the upload: once at most, 1 to `longest` letters, digits and ". _ : -".
Result<std::string> voice_name_field(const httplib::Request& req, const std::string& field, std::size_t longest) {
    const auto count = req.files.count(field);
    if (count == 0) return std::string();
    const std::string problem = "`" + field + "` must be one text of 1 to " + std::to_string(longest) +
                                " letters, digits, dots, colons, dashes and underscores";
    if (count > 1) return make_error(problem);
    const std::string value = req.get_file_value(field).content;
    const bool fits =
        !value.empty() && value.size() <= longest && std::all_of(value.begin(), value.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == ':' || c == '-' || c == '_';
        });
    if (!fits) return make_error(problem);
    return value;
}

}  // namespace

void AiService::voice(const httplib::Request& req, httplib::Response& res) {
    if (!signed_request(req, json())) return reply_json(res, 401, {{"error", "Invalid signature"}});
    if (!req.is_multipart_form_data() || !req.has_file("file")) {
        return reply_json(res, 400, {{"error", "Expected a multipart form with a \"file\" field"}});
    }
    const auto file = req.get_file_value("file");
    const std::string language = req.has_file("language") ? req.get_file_value("language").content : "en";
    auto stream = voice_name_field(req, "stream", kLongestStreamName);
    if (!stream) return reply_json(res, 400, {{"error", stream.error().message}});
    auto chunk = voice_name_field(req, "chunk", kLongestChunkId);
    if (!chunk) return reply_json(res, 400, {{"error", chunk.error().message}});
    // Judged from the stream's last page first, so a long recording is never decoded.
    auto seconds = voice_seconds(file.content);
    if (!seconds)
        return reply_json(res, 400, {{"error", "Not one complete Ogg Vorbis file: " + seconds.error().message}});
    if (seconds.value() > kMaxVoiceSeconds) {
        return reply_json(res, 400,
                          {{"error", "The recording lasts longer than " +
                                         std::to_string(static_cast<int>(kMaxVoiceSeconds)) + " seconds"}});
    }
    auto decoded = decode_voice(file.content);
    if (!decoded)
        return reply_json(res, 400, {{"error", "Not one complete Ogg Vorbis file: " + decoded.error().message}});
    const ClientConnection client(req);
    auto reply = m_transcribers->transcribe(
        decoded.value(), language, [&client] { return client.still_open(); },
        voice_stream_of(req, decoded.value(), stream.value()), chunk.value());
    switch (reply.verdict) {
        case VoiceVerdict::Transcribed: {
            json body = {{"text", reply.text}};
            if (reply.tentative >= 0) body["tentative"] = reply.tentative;
            if (!reply.revises.empty()) body["revises"] = {{"chunk", reply.revises}, {"words", reply.revised}};
            return reply_json(res, 200, body);
        }
        case VoiceVerdict::Busy:
            res.set_header("Retry-After", std::to_string(reply.retry_after_seconds));
            return reply_json(res, 503, {{"error", reply.text}});
        case VoiceVerdict::Failed: return reply_json(res, 500, {{"error", "Transcription failed: " + reply.text}});
        case VoiceVerdict::Abandoned:
            std::cout << "service: dropped a voice upload whose client has gone\n" << std::flush;
            return reply_json(res, 499, {{"error", reply.text}});
    }
}

void AiService::image(const httplib::Request& req, httplib::Response& res) {
    const auto read = read_json(req.body);
    if (!read) return reply_json(res, 400, {{"error", read.error().message}});
    const json& body = read.value();
    if (body.is_object()) {
        if (auto checked = check_prompt_body(body); !checked)
            return reply_json(res, 400, {{"error", checked.error().message}});
    }
    if (!signed_request(req, body)) return reply_json(res, 401, {{"error", "Invalid signature"}});
    const std::string prompt = body.is_object() ? body.value("prompt", "") : "";
    if (prompt.empty()) return reply_json(res, 400, {{"error", "The request has no prompt"}});
    const std::string picture = picture_for(prompt);
    const std::string id = sha256_hex(picture);
    const auto folder = m_settings.data_dir / "images";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto written =
        error
            ? Written<>(WriteError{WriteFault::Failed, "Failed to create " + folder.string() + ": " + error.message()})
            : replace_file(folder / (id + ".svg"), picture);
    if (!written) {
        std::cerr << "ai: " << written.error().message << '\n';
        const bool full = written.error().fault == WriteFault::DiskFull;
        return reply_json(res, full ? 507 : 500,
                          {{"error", full ? "The service's disk is full: the picture was not kept"
                                          : "The picture could not be kept: a write to the disk failed"}});
    }
    reply_json(res, 200,
               {{"data", json::array({"http://" + m_settings.public_host + ":" + std::to_string(m_settings.ai_port) +
                                      "/generated/" + id + ".svg"})}});
}

void AiService::serve_image(const httplib::Request& req, httplib::Response& res) {
    std::ifstream in(m_settings.data_dir / "images" / (std::string(req.matches[1]) + ".svg"), std::ios::binary);
    if (!in) return reply_json(res, 404, {{"error", "Not found"}});
    const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.set_content(picture, "image/svg+xml");
}

}  // namespace ostrelle::service
