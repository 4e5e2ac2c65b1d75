#include "search_service.h"

#include <charconv>
#include <iostream>

#include "codec.h"
#include "http_common.h"
#include "json_reader.h"
#include "text_generator.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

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

std::vector<std::string> hit_titles(const json& result) {
    std::vector<std::string> titles;
    for (const auto& hit : result.value("hits", json::array())) titles.push_back(hit["document"].value("title", ""));
    return titles;
}

}  // namespace

Result<SearchQuery> build_search_query(const std::string& collection, const SearchParams& params,
                                       const json& embedded) {
    SearchParams merged = params;
    for (const auto& [key, value] : embedded.items()) {
        if (key != "filter_by" && key != "expires_at") merged[key] = as_text(value);
    }
    SearchQuery query;
    query.collection = collection;
    query.q = param(merged, "q", "*");
    query.query_by = split_fields(param(merged, "query_by"));
    auto own_filter = parse_filter(param(merged, "filter_by"));
    if (!own_filter) return own_filter.error();
    auto key_filter = parse_filter(embedded.contains("filter_by") ? as_text(embedded["filter_by"]) : "");
    if (!key_filter) return key_filter.error();
    // The query's own clauses first: SQLite starts from the first of them, and a section's status
    // narrows far more than the key's organization does.
    query.filter = filter_and(own_filter.value(), key_filter.value());
    auto sort = parse_sort_by(param(merged, "sort_by"));
    if (!sort) return sort.error();
    query.sort_by = std::move(sort.value());
    query.exclude_fields = split_fields(param(merged, "exclude_fields"));
    query.include_fields = split_fields(param(merged, "include_fields"));
    query.prefix = param(merged, "prefix", "true").rfind("false", 0) != 0;
    auto limit = positive(merged, "limit", 10, 250);
    if (!limit) return limit.error();
    auto per_page = positive(merged, "per_page", limit.value(), 250);
    if (!per_page) return per_page.error();
    auto page = positive(merged, "page", 1, 1000000);
    if (!page) return page.error();
    query.per_page = per_page.value();
    query.page = std::max(page.value(), 1);
    return query;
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
    auto query = build_search_query(collection, params_of(req), grant.value().embedded);
    if (!query) return reply_message(res, 400, query.error().message);
    auto result = m_index.search(query.value());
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
    const SearchParams common = params_of(req);
    json results = json::array();
    for (const auto& search : body["searches"]) {
        SearchParams params = common;
        if (search.is_object()) {
            for (const auto& [key, value] : search.items()) params[key] = as_text(value);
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
        auto query = build_search_query(collection, params, grant.value().embedded);
        auto result = query ? m_index.search(query.value()) : Result<json>(query.error());
        results.push_back(result ? result.value() : json{{"code", 400}, {"error", result.error().message}});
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

void SearchService::write_document(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string collection = req.matches[1];
    const auto read = read_json(req.body);
    if (!read) return reply_message(res, 400, read.error().message);
    json document = read.value();
    const std::string action = req.has_param("action") ? req.get_param_value("action") : "create";
    if (!document.is_object()) return reply_message(res, 400, "Bad JSON.");
    if (!document.contains("id")) document["id"] = random_uuid();
    if (document["id"].is_number()) document["id"] = document["id"].dump();
    if (action == "create" && document["id"].is_string() && m_index.get(collection, document["id"])) {
        return reply_message(res, 409, "A document with id " + as_text(document["id"]) + " already exists.");
    }
    if (action == "update" || action == "emplace") {
        if (auto existing = m_index.get(collection, as_text(document["id"]))) {
            existing->merge_patch(document);
            document = std::move(*existing);
        } else if (action == "update") {
            return reply_message(res, 404, "Could not find a document with id: " + as_text(document["id"]));
        }
    }
    if (auto ensured = m_index.ensure_collection(collection); !ensured)
        return reply_message(res, 500, ensured.error().message);
    if (auto stored = m_index.upsert(collection, document); !stored)
        return reply_message(res, 400, stored.error().message);
    reply_json(res, 201, document);
}

void SearchService::import_documents(const httplib::Request& req, httplib::Response& res) {
    if (!require_admin(req, res)) return;
    const std::string collection = req.matches[1];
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
        auto stored = !read                      ? Result<void>(read.error())
                      : read.value().is_object() ? m_index.upsert(collection, read.value())
                                                 : Result<void>(make_error("Bad JSON."));
        lines += (stored ? json{{"success", true}}
                         : json{{"success", false}, {"error", stored.error().message}, {"document", line}})
                     .dump() +
                 "\n";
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
    if (auto created = m_index.ensure_collection(name); !created)
        return reply_message(res, 500, created.error().message);
    json described = collection_json(name, 0);
    if (schema.contains("fields")) described["fields"] = schema["fields"];
    reply_json(res, 201, described);
}

}  // namespace ostrelle::service
