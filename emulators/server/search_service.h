// The search endpoint: document API for the admin key, document search and multi-search for search
// keys. A scoped key's embedded filter is added to every query it makes. Handlers run on the server's
// worker threads; the index guards itself.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "scoped_key.h"
#include "search_conversation.h"
#include "search_index.h"
#include "settings.h"

namespace ostrelle::service {

using SearchParams = std::map<std::string, std::string>;

// Builds the query from request parameters and a key's embedded parameters: embedded values override,
// except "filter_by", which is joined to the query's own filter so that both must hold.
Result<SearchQuery> build_search_query(const std::string& collection, const SearchParams& params,
                                       const nlohmann::json& embedded);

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
    void write_document(const httplib::Request& req, httplib::Response& res);
    void import_documents(const httplib::Request& req, httplib::Response& res);
    void document(const httplib::Request& req, httplib::Response& res);
    void collection(const httplib::Request& req, httplib::Response& res);
    void create_collection(const httplib::Request& req, httplib::Response& res);

    const Settings& m_settings;
    SearchIndex& m_index;
    ConversationStore m_conversations;
};

}  // namespace ostrelle::service
