// The search endpoint: document API for the admin key, document search and multi-search for search
// keys. A scoped key's embedded filter is added to every query it makes. Handlers run on the server's
// worker threads; the index guards itself.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "scoped_key.h"
#include "search_conversation.h"
#include "search_index.h"
#include "settings.h"

namespace ostrelle::service {

using SearchParams = std::map<std::string, std::string>;

// A search the server does not run, with the status the engine answers it with.
struct SearchRefusal {
    int status = 400;
    std::string message;
};

// Builds the query from request parameters and a key's embedded parameters: embedded values override,
// except "filter_by", which is joined to the query's own filter so that both must hold.
std::variant<SearchQuery, SearchRefusal> read_search_query(const std::string& collection, const SearchParams& params,
                                                           const nlohmann::json& embedded);
Result<SearchQuery> build_search_query(const std::string& collection, const SearchParams& params,
                                       const nlohmann::json& embedded);

// Longest search parameter value, and most searches in one multi-search.
inline constexpr std::size_t kMaxSearchParamBytes = 16 * 1024;
inline constexpr std::size_t kMaxMultiSearches = 50;

// Largest request bodies: a search key only searches, the admin key also imports documents in bulk.
inline constexpr std::size_t kMaxSearchBodyBytes = 1024 * 1024;
inline constexpr std::size_t kMaxAdminBodyBytes = 64 * 1024 * 1024;

class SearchService {
public:
    SearchService(const Settings& settings, SearchIndex& index) : m_settings(settings), m_index(index) {}
    void install(httplib::Server& server);

private:
    Result<KeyGrant> authorise(const httplib::Request& req) const;
    bool refuse_before_body(const httplib::Request& req, httplib::Response& res) const;
    bool require_admin(const httplib::Request& req, httplib::Response& res) const;
    void search(const httplib::Request& req, httplib::Response& res);
    void multi_search(const httplib::Request& req, httplib::Response& res);
    std::optional<SearchRefusal> unknown_field_refusal(const SearchQuery& query);
    void write_document(const httplib::Request& req, httplib::Response& res);
    void import_documents(const httplib::Request& req, httplib::Response& res);
    // Stores one document by the write action ("create", "update", "emplace", "upsert"), answering
    // the stored document or the refusal.
    std::variant<nlohmann::json, SearchRefusal> write(const std::string& collection, nlohmann::json document,
                                                      const std::string& action);
    void document(const httplib::Request& req, httplib::Response& res);
    void collection(const httplib::Request& req, httplib::Response& res);
    void create_collection(const httplib::Request& req, httplib::Response& res);

    const Settings& m_settings;
    SearchIndex& m_index;
    ConversationStore m_conversations;
};

}  // namespace ostrelle::service
