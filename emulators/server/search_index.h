// Document store and full-text index of the search service, on SQLite with FTS5.
// Any thread: every public method takes `m_mutex` for its whole run.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "search_filter.h"
#include "sqlite_db.h"

namespace ostrelle::service {

struct SortKey {
    std::string field;  // "_text_match" for relevance
    bool descending = true;
};

struct SearchQuery {
    std::string collection;
    std::string q = "*";
    std::vector<std::string> query_by;
    Filter filter;
    std::vector<SortKey> sort_by;
    std::vector<std::string> exclude_fields;
    std::vector<std::string> include_fields;
    bool prefix = true;
    int per_page = 10;
    int page = 1;
};

Result<std::vector<SortKey>> parse_sort_by(std::string_view text);
std::vector<std::string> split_fields(std::string_view text);

class SearchIndex {
public:
    static Result<std::unique_ptr<SearchIndex>> open(const std::filesystem::path& file);

    Result<void> ensure_collection(const std::string& name);
    bool has_collection(const std::string& name);
    std::int64_t document_count(const std::string& collection);
    Result<void> drop_collection(const std::string& name);
    // Stores the document under its "id" (which it must have), replacing an older one.
    Result<void> upsert(const std::string& collection, const nlohmann::json& document);
    std::optional<nlohmann::json> get(const std::string& collection, const std::string& id);
    Result<bool> remove(const std::string& collection, const std::string& id);
    // The Typesense-shaped reply: found, out_of, page, hits, request_params.
    Result<nlohmann::json> search(const SearchQuery& query);

private:
    explicit SearchIndex(Database db) : m_db(std::move(db)) {}
    Result<void> create_schema();
    Result<void> rebuild_text();
    // Adds the text rows of a document; the caller holds a transaction.
    Result<void> index_text(const std::string& collection, const nlohmann::json& document);
    struct Match {
        std::string body;
        double score = 0;
    };
    // Each matching document once, with its stored body and its best relevance, in index order.
    Result<std::vector<Match>> text_matches(const SearchQuery& query);
    Result<std::vector<Match>> all_documents(const std::string& collection);
    Result<void> remove_locked(const std::string& collection, const std::string& id);

    std::mutex m_mutex;
    Database m_db;  // guarded by m_mutex
};

}  // namespace ostrelle::service
