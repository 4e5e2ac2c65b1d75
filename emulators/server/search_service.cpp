#include "search_service.h"

#include <charconv>
#include <iostream>
#include <limits>

#include "codec.h"
#include "http_common.h"
#include "json_reader.h"
#include "text_generator.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr int kMaxPerPage = 250;
constexpr const char* kOtherCollection = "Forbidden - this key may not search that collection.";

void reply_message(httplib::Response& res, int status, const std::string& message) {
    reply_json(res, status, {{"message", message}});
}

std::string as_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump();
}

Result<int> positive(const SearchParams& params, const char* key, int fallback, int maximum) {
    const auto found = params.find(key);
    if (found == params.end() || found->second.empty()) return fallback;
    int value = 0;
    const auto& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return make_error("Parameter `" + std::string(key) + "` must be a non-negative number.");
    }
    return std::min(value, maximum);
}

std::string param(const SearchParams& params, const char* key, std::string fallback = {}) {
    const auto found = params.find(key);
    if (found == params.end()) return fallback;
    return found->second;
}

SearchParams params_of(const httplib::Request& req) {
    SearchParams params;
    for (const auto& [key, value] : req.params) params[key] = value;
    return params;
}

json collection_json(const std::string& name, std::int64_t count) {
    return {{"name", name}, {"num_documents", count}, {"fields", json::array()}, {"created_at", unix_seconds()}};
}

constexpr std::size_t kMaxDocumentIdBytes = 1024;
constexpr std::size_t kMaxSchemaFields = 1000;
constexpr const char* kActionRefusal = "Parameter `action` must be one of create, update, emplace, upsert.";

bool is_write_action(const std::string& action) {
    return action == "create" || action == "update" || action == "emplace" || action == "upsert";
}

std::vector<std::string> hit_titles(const json& result) {
    std::vector<std::string> titles;
    for (const auto& hit : result.value("hits", json::array())) titles.push_back(hit["document"].value("title", ""));
    return titles;
}

}  // namespace

std::variant<SearchQuery, SearchRefusal> read_search_query(const std::string& collection, const SearchParams& params,
                                                           const json& embedded) {
    SearchParams merged = params;
    for (const auto& [key, value] : embedded.items()) {
        if (key != "filter_by" && key != "expires_at") merged[key] = as_text(value);
    }
    const auto refuse = [](int status, std::string message) { return SearchRefusal{status, std::move(message)}; };
    for (const auto& [key, value] : merged) {
        if (value.size() > kMaxSearchParamBytes) {
            return refuse(400, "Parameter `" + key + "` is too long: at most " + std::to_string(kMaxSearchParamBytes) +
                                   " bytes.");
        }
    }
    // Faceting is not served: an empty count would read as "none of these".
    if (!param(merged, "facet_by").empty()) return refuse(400, "Parameter `facet_by` is not supported by this server.");
    SearchQuery query;
    query.collection = collection;
    query.q = param(merged, "q", "*");
    query.query_by = split_fields(param(merged, "query_by"));
    auto own_filter = parse_filter(param(merged, "filter_by"));
    if (!own_filter) return refuse(400, own_filter.error().message);
    auto key_filter = parse_filter(embedded.contains("filter_by") ? as_text(embedded["filter_by"]) : "");
    if (!key_filter) return refuse(400, key_filter.error().message);
    // The query's own clauses first: SQLite starts from the first of them, and a section's status
    // narrows far more than the key's organization does.
    query.filter = filter_and(own_filter.value(), key_filter.value());
    query.request_filter = own_filter.value();
    auto sort = parse_sort_by(param(merged, "sort_by"));
    if (!sort) return refuse(400, sort.error().message);
    query.sort_by = std::move(sort.value());
    query.exclude_fields = split_fields(param(merged, "exclude_fields"));
    query.include_fields = split_fields(param(merged, "include_fields"));
    query.prefix = param(merged, "prefix", "true").rfind("false", 0) != 0;
    auto limit = positive(merged, "limit", 10, std::numeric_limits<int>::max());
    if (!limit) return refuse(400, limit.error().message);
    auto per_page = positive(merged, "per_page", limit.value(), std::numeric_limits<int>::max());
    if (!per_page) return refuse(400, per_page.error().message);
    if (per_page.value() > kMaxPerPage) return refuse(422, "Only upto 250 hits can be fetched per page.");
    auto page = positive(merged, "page", 1, 1000000);
    if (!page) return refuse(400, page.error().message);
    query.per_page = per_page.value();
    query.page = std::max(page.value(), 1);
    return query;
}

Result<SearchQuery> build_search_query(const std::string& collection, const SearchParams& params,
                                       const json& embedded) {
    auto read = read_search_query(collection, params, embedded);
    if (auto* refusal = std::get_if<SearchRefusal>(&read)) return make_error(refusal->message);
    return std::get<SearchQuery>(std::move(read));
}

void SearchService::install(httplib::Server& server) {
    server.set_payload_max_length(kMaxAdminBodyBytes);
    // The library reads a body whole before any route sees it, so the key and the size are judged
    // here, on the headers alone.
    one_request_per_connection(server);
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return refuse_before_body(req, res) ? httplib::Server::HandlerResponse::Handled
                                            : httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/health", [](const auto&, auto& res) { reply_json(res, 200, {{"ok", true}}); });
    server.Get(R"(/collections/([^/]+)/documents/search)", [this](const auto& req, auto& res) { search(req, res); });
    server.Post("/multi_search", [this](const auto& req, auto& res) { multi_search(req, res); });
    server.Post(R"(/collections/([^/]+)/documents/import)",
                [this](const auto& req, auto& res) { import_documents(req, res); });
    server.Post(R"(/collections/([^/]+)/documents)", [this](const auto& req, auto& res) { write_document(req, res); });
    server.Get(R"(/collections/([^/]+)/documents/([^/]+))", [this](const auto& req, auto& res) { document(req, res); });
    server.Patch(R"(/collections/([^/]+)/documents/([^/]+))",
                 [this](const auto& req, auto& res) { document(req, res); });
    server.Delete(R"(/collections/([^/]+)/documents/([^/]+))",
                  [this](const auto& req, auto& res) { document(req, res); });
    server.Post("/collections", [this](const auto& req, auto& res) { create_collection(req, res); });
    server.Get(R"(/collections/([^/]+))", [this](const auto& req, auto& res) { collection(req, res); });
    server.Delete(R"(/collections/([^/]+))", [this](const auto& req, auto& res) { collection(req, res); });
}

Result<KeyGrant> SearchService::authorise(const httplib::Request& req) const {
    std::string key = req.get_header_value("X-TYPESENSE-API-KEY");
    if (key.empty()) key = req.get_param_value("x-typesense-api-key");
    return check_search_key(key, m_settings.search_parent_key, m_settings.search_admin_key, unix_seconds());
}

// Refuses, unread, a body without a length, a body over the key's limit, and any but a small body
// without a valid key. A small one is read, so that its sender gets the key's refusal from the route
// rather than a connection cut while it still writes.
bool SearchService::refuse_before_body(const httplib::Request& req, httplib::Response& res) const {
    if (req.method == "OPTIONS") return false;
    const auto grant = authorise(req);
    const std::size_t limit =
        grant && grant.value().access == KeyAccess::Admin ? kMaxAdminBodyBytes : kMaxSearchBodyBytes;
    const BodyHeaders body = judge_body_headers(req, limit);
    if (body == BodyHeaders::Fine) return false;
    if (body == BodyHeaders::TooLarge && !grant) reply_message(res, 401, grant.error().message);
    else if (body == BodyHeaders::TooLarge) reply_message(res, 413, "The request body is too large.");
    else reply_message(res, body_refusal_status(body), "A request body needs a valid Content-Length.");
    return true;
}

bool SearchService::require_admin(const httplib::Request& req, httplib::Response& res) const {
    auto grant = authorise(req);
    if (grant && grant.value().access == KeyAccess::Admin) return true;
    reply_message(res, 401, grant ? "Forbidden - this key may only search." : grant.error().message);
    return false;
}

void SearchService::search(const httplib::Request& req, httplib::Response& res) {
    auto grant = authorise(req);
    if (!grant) return reply_message(res, 401, grant.error().message);
    const std::string collection = req.matches[1];
    if (!key_admits_collection(grant.value(), collection)) return reply_message(res, 401, kOtherCollection);
    if (!m_index.has_collection(collection)) return reply_message(res, 404, "Not found.");
    auto read = read_search_query(collection, params_of(req), grant.value().embedded);
    if (auto* refusal = std::get_if<SearchRefusal>(&read)) return reply_message(res, refusal->status, refusal->message);
    if (auto refusal = unknown_field_refusal(std::get<SearchQuery>(read)))
        return reply_message(res, refusal->status, refusal->message);
    auto result = m_index.search(std::get<SearchQuery>(read));
    if (!result) return reply_message(res, 500, result.error().message);
    reply_json(res, 200, result.value());
}

void SearchService::multi_search(const httplib::Request& req, httplib::Response& res) {
    auto grant = authorise(req);
    if (!grant) return reply_message(res, 401, grant.error().message);
    const auto read = read_json(req.body);
    if (!read) return reply_message(res, 400, read.error().message);
    const json& body = read.value();
    if (!body.is_object() || !body.contains("searches") || !body["searches"].is_array()) {
        return reply_message(res, 400, "Missing `searches` array.");
    }
    if (body["searches"].size() > kMaxMultiSearches) {
        return reply_message(res, 400, "Number of multi searches exceeds " + std::to_string(kMaxMultiSearches) + ".");
    }
    const SearchParams common = params_of(req);
    json results = json::array();
    for (const auto& search : body["searches"]) {
        SearchParams params = common;
        std::string wrong_type;
        if (!search.is_object()) wrong_type = "searches[]";
        else
            for (const auto& [key, value] : search.items()) {
                if (value.is_string() || value.is_number() || value.is_boolean()) params[key] = as_text(value);
                else if (wrong_type.empty()) wrong_type = key;
            }
        if (!wrong_type.empty()) {
            results.push_back({{"code", 400},
                               {"error", wrong_type == "searches[]"
                                             ? "Each of `searches` must be an object."
                                             : "Parameter `" + wrong_type + "` must be a string, number or boolean."}});
            continue;
        }
        const std::string collection = param(params, "collection");
        if (!key_admits_collection(grant.value(), collection)) {
            results.push_back({{"code", 401}, {"error", kOtherCollection}});
            continue;
        }
        if (!m_index.has_collection(collection)) {
            results.push_back({{"code", 404}, {"error", "Not found."}});
            continue;
        }
        auto read = read_search_query(collection, params, grant.value().embedded);
        if (auto* refusal = std::get_if<SearchRefusal>(&read)) {
            results.push_back({{"code", refusal->status}, {"error", refusal->message}});
            continue;
        }
        if (auto refusal = unknown_field_refusal(std::get<SearchQuery>(read))) {
            results.push_back({{"code", refusal->status}, {"error", refusal->message}});
            continue;
        }
        auto result = m_index.search(std::get<SearchQuery>(read));
        results.push_back(result ? result.value() : json{{"code", 500}, {"error", result.error().message}});
    }
    json reply = {{"results", results}};
    if (param(common, "conversation") == "true") {
        const std::string q = param(common, "q");
        const std::string answer =
            answer_from_documents(q, results.empty() ? std::vector<std::string>{} : hit_titles(results[0]));
        // A conversation belongs to the key scope that began it, so a follow-up with another
        // member's conversation id reads nothing of theirs.
        const json& embedded = grant.value().embedded;
        const std::string scope = embedded.contains("filter_by") ? as_text(embedded["filter_by"]) : "";
        auto history = m_conversations.add_turn(param(common, "conversation_id"), scope, {q, answer}, unix_seconds());
        if (!history) return reply_message(res, 404, "Conversation not found.");
        reply["conversation"] = {{"answer", answer},
                                 {"conversation_history", *history},
                                 {"conversation_id", (*history)["id"]},
                                 {"query", q}};
    }
    reply_json(res, 200, reply);
}

std::variant<json, SearchRefusal> SearchService::write(const std::string& collection, json document,
                                                       const std::string& action) {
    if (!document.is_object()) return SearchRefusal{400, "Bad JSON."};
    if (!document.contains("id")) {
        if (action == "update") return SearchRefusal{400, "For update, the `id` key must be provided."};
        document["id"] = random_uuid();
    }
    if (document["id"].is_number_integer()) document["id"] = document["id"].dump();
    if (!document["id"].is_string()) return SearchRefusal{400, "Document's `id` field should be a string."};
    const std::string id = document["id"];
    if (id.empty() || id.size() > kMaxDocumentIdBytes) {
        return SearchRefusal{400, "Document's `id` must be 1 to " + std::to_string(kMaxDocumentIdBytes) + " bytes."};
    }
    auto existing = m_index.get(collection, id);
    if (action == "create" && existing) return SearchRefusal{409, "A document with id " + id + " already exists."};
    if (action == "update" && !existing) return SearchRefusal{404, "Could not find a document with id: " + id};
    // update and emplace change the fields sent and keep the others; upsert and create replace.
    if ((action == "update" || action == "emplace") && existing) {
        existing->merge_patch(document);
        document = std::move(*existing);
    }
    if (auto ensured = m_index.ensure_collection(collection); !ensured)
        return SearchRefusal{500, ensured.error().message};
    if (auto stored = m_index.upsert(collection, document); !stored) return SearchRefusal{400, stored.error().message};
    return document;
}

// The request's own filter may name only the collection's fields; the key's filter is the service's.
std::optional<SearchRefusal> SearchService::unknown_field_refusal(const SearchQuery& query) {
    auto unknown = m_index.unknown_field(query.collection, query.request_filter.get());
    if (!unknown) return SearchRefusal{500, unknown.error().message};
    const std::optional<std::string>& field = unknown.value();
    if (!field) return std::nullopt;
    return SearchRefusal{404, "Could not find a filter field named `" + *field + "` in the schema."};
}

void SearchService::write_document(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string collection = req.matches[1];
    const std::string action = req.has_param("action") ? req.get_param_value("action") : "create";
    if (!is_write_action(action)) return reply_message(res, 400, kActionRefusal);
    const auto read = read_json(req.body);
    if (!read) return reply_message(res, 400, read.error().message);
    auto written = write(collection, read.value(), action);
    if (auto* refusal = std::get_if<SearchRefusal>(&written))
        return reply_message(res, refusal->status, refusal->message);
    reply_json(res, 201, std::get<json>(written));
}

// One result line per document line, in their order, without a newline after the last: the client
// splits the reply on newlines and reads every piece as JSON.
void SearchService::import_documents(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string collection = req.matches[1];
    const std::string action = req.has_param("action") ? req.get_param_value("action") : "create";
    if (!is_write_action(action)) return reply_message(res, 400, kActionRefusal);
    if (auto ensured = m_index.ensure_collection(collection); !ensured)
        return reply_message(res, 500, ensured.error().message);
    std::string lines;
    std::size_t start = 0;
    while (start < req.body.size()) {
        std::size_t end = req.body.find('\n', start);
        if (end == std::string::npos) end = req.body.size();
        const std::string line = req.body.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \r\t") == std::string::npos) continue;
        const auto read = read_json(line, "The document");
        auto written = read ? write(collection, read.value(), action)
                            : std::variant<json, SearchRefusal>(SearchRefusal{400, read.error().message});
        const auto* refusal = std::get_if<SearchRefusal>(&written);
        if (!lines.empty()) lines += "\n";
        lines +=
            (refusal
                 ? json{{"success", false}, {"error", refusal->message}, {"code", refusal->status}, {"document", line}}
                 : json{{"success", true}})
                .dump();
    }
    res.status = 200;
    res.set_content(lines, "text/plain; charset=utf-8");
}

void SearchService::document(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string collection = req.matches[1];
    const std::string id = percent_decode(std::string(req.matches[2]));
    auto existing = m_index.get(collection, id);
    if (!existing) return reply_message(res, 404, "Could not find a document with id: " + id);
    if (req.method == "DELETE") {
        auto removed = m_index.remove(collection, id);
        if (!removed) return reply_message(res, 500, removed.error().message);
        return reply_json(res, 200, *existing);
    }
    if (req.method == "PATCH") {
        const auto changes = read_json(req.body);
        if (!changes) return reply_message(res, 400, changes.error().message);
        if (!changes.value().is_object()) return reply_message(res, 400, "Bad JSON.");
        existing->merge_patch(changes.value());
        (*existing)["id"] = id;
        if (auto stored = m_index.upsert(collection, *existing); !stored)
            return reply_message(res, 400, stored.error().message);
    }
    reply_json(res, 200, *existing);
}

void SearchService::collection(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string name = req.matches[1];
    if (!m_index.has_collection(name)) return reply_message(res, 404, "Not Found");
    const json described = collection_json(name, m_index.document_count(name));
    if (req.method == "DELETE") {
        if (auto dropped = m_index.drop_collection(name); !dropped)
            return reply_message(res, 500, dropped.error().message);
    }
    reply_json(res, 200, described);
}

void SearchService::create_collection(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const auto read = read_json(req.body);
    if (!read) return reply_message(res, 400, read.error().message);
    const json& schema = read.value();
    if (!schema.is_object() || !schema.contains("name") || !schema["name"].is_string()) {
        return reply_message(res, 400, "Parameter `name` is required.");
    }
    const std::string name = schema["name"];
    if (m_index.has_collection(name))
        return reply_message(res, 409, "A collection with name `" + name + "` already exists.");
    std::vector<std::string> fields;
    if (schema.contains("fields")) {
        if (!schema["fields"].is_array() || schema["fields"].size() > kMaxSchemaFields)
            return reply_message(
                res, 400,
                "Parameter `fields` must be a list of at most " + std::to_string(kMaxSchemaFields) + " fields.");
        // Only the names count here: the subset keeps no types.
        for (const auto& field : schema["fields"]) {
            if (field.is_object() && field.contains("name") && field["name"].is_string())
                fields.push_back(field["name"]);
        }
    }
    if (auto created = m_index.ensure_collection(name); !created)
        return reply_message(res, 500, created.error().message);
    if (auto declared = m_index.declare_fields(name, fields); !declared)
        return reply_message(res, 500, declared.error().message);
    json described = collection_json(name, 0);
    if (schema.contains("fields")) described["fields"] = schema["fields"];
    reply_json(res, 201, described);
}

}  // namespace ostrelle::service
