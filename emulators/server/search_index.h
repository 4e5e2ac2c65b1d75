// Document store and full-text index of the search service, on SQLite with FTS5 in WAL mode.
// Any thread. Writes take `m_write_mutex` for their whole run, one at a time; reads (search, get,
// counts) each borrow a reader connection of their own, so several run at once, each on the state
// committed when it began.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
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
    Filter request_filter;  // the request's own part of `filter`, without the key's
    std::vector<SortKey> sort_by;
    std::vector<std::string> exclude_fields;
    std::vector<std::string> include_fields;
    bool prefix = true;
    int per_page = 10;
    int page = 1;
};

// The words of `q` as FTS5 expressions: `match` for the words a document must have (all of them;
// each may start a longer word when `prefix`), `excluded` for those it must not have
// ("-word", "-\"some phrase\""). A "quoted phrase" matches its words side by side, in order. Empty
// when the query has none.
struct TextQuery {
    std::string match;
    std::string excluded;
};
TextQuery parse_text_query(std::string_view q, bool prefix);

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
    // Adds fields to the collection's schema, beside those its documents have carried.
    Result<void> declare_fields(const std::string& collection, const std::vector<std::string>& paths);
    // The first field the filter names that is neither declared nor ever carried by a document of
    // the collection (nor "id"), if any.
    Result<std::optional<std::string>> unknown_field(const std::string& collection, const FilterNode* filter);
    // The Typesense-shaped reply: found, out_of, page, hits, request_params.
    Result<nlohmann::json> search(const SearchQuery& query);

    // Reader connections open on demand up to this many; a read beyond them waits for one.
    static constexpr std::size_t kMaxReaders = 8;
    // Runs inside each search while it holds its reader connection, on the searching thread: tests
    // see through it which searches are in flight at once. Set before any search starts.
    void set_search_probe(std::function<void()> probe) { m_search_probe = std::move(probe); }

private:
    class Reader;
    SearchIndex(Database db, std::filesystem::path file) : m_db(std::move(db)), m_file(std::move(file)) {}
    Result<void> create_schema();
    Result<void> rebuild_derived();
    // Adds the text rows and field rows of the document stored at `rowid` of `documents`; the caller
    // holds a transaction.
    Result<void> index_document(const std::string& collection, std::int64_t rowid, const nlohmann::json& document);
    // Removes a document with its rows; the caller holds a transaction. True when it was stored.
    Result<bool> remove_locked(const std::string& collection, const std::string& id);
    Result<void> count_change(const std::string& collection, int change);
    Result<Reader> borrow_reader();
    void give_back(std::unique_ptr<Database> reader);

    std::mutex m_write_mutex;
    Database m_db;  // the one writer; guarded by m_write_mutex
    const std::filesystem::path m_file;
    std::mutex m_pool_mutex;
    std::condition_variable m_reader_returned;
    std::vector<std::unique_ptr<Database>> m_idle_readers;  // guarded by m_pool_mutex
    std::size_t m_open_readers = 0;                         // guarded by m_pool_mutex
    std::function<void()> m_search_probe;                   // set before searches, then read only
};

}  // namespace ostrelle::service
