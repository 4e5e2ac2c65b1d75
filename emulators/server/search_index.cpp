#include "search_index.h"

#include "codec.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace ostrelle::service {

namespace {

using nlohmann::json;

// Every string leaf with its dotted path, array indices left out, so "taskTags.name" is one field.
void text_leaves(const json& value, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
    if (value.is_string()) {
        out.emplace_back(path, value.get<std::string>());
    } else if (value.is_array()) {
        for (const auto& element : value) text_leaves(element, path, out);
    } else if (value.is_object()) {
        for (const auto& [key, child] : value.items()) text_leaves(child, path.empty() ? key : path + "." + key, out);
    }
}

// Words of the query as an FTS5 expression; each is quoted so no query text acts as an operator.
std::string fts_expression(std::string_view q, bool prefix) {
    std::string expression;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!expression.empty()) expression += " AND ";
        expression += "\"" + word + "\"" + (prefix ? "*" : "");
        word.clear();
    };
    for (unsigned char c : q) {
        if (std::isalnum(c) || c >= 0x80) word += static_cast<char>(c);
        else flush();
    }
    flush();
    return expression;
}

// Vector fields have no text here; asking for one searches every text field instead.
bool is_embedding_field(const std::string& field) { return field.size() > 9 && field.ends_with("Embedding"); }

const json* sort_value(const json& document, const std::string& field) {
    std::vector<const json*> found;
    values_at_path(document, field, found);
    return found.empty() ? nullptr : found.front();
}

int compare_values(const json* left, const json* right) {
    if (left->is_number() && right->is_number()) {
        const double a = left->get<double>(), b = right->get<double>();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const std::string a = left->is_string() ? left->get<std::string>() : left->dump();
    const std::string b = right->is_string() ? right->get<std::string>() : right->dump();
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void remove_path(json& document, std::string_view path) {
    const std::size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    if (!document.is_object() || !document.contains(key)) return;
    if (dot == std::string_view::npos) {
        document.erase(key);
    } else {
        remove_path(document[key], path.substr(dot + 1));
    }
}

json shape_document(json document, const SearchQuery& query) {
    if (!query.include_fields.empty()) {
        json kept = json::object();
        for (const auto& field : query.include_fields) {
            if (document.contains(field)) kept[field] = document[field];
        }
        document = std::move(kept);
    }
    for (const auto& field : query.exclude_fields) remove_path(document, field);
    return document;
}

// Rolls back unless committed: a document and its text rows change together or not at all.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_begun(db.exec("BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (m_begun && !m_committed) (void)m_db.exec("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Result<void> begun() const { return m_begun; }
    Result<void> commit() {
        auto done = m_db.exec("COMMIT");
        m_committed = static_cast<bool>(done);
        return done;
    }

private:
    Database& m_db;
    Result<void> m_begun;
    bool m_committed = false;
};

}  // namespace

std::vector<std::string> split_fields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view field = trim(text.substr(start, comma - start));
        if (!field.empty()) fields.emplace_back(field);
        start = comma + 1;
    }
    return fields;
}

Result<std::vector<SortKey>> parse_sort_by(std::string_view text) {
    std::vector<SortKey> keys;
    for (const auto& item : split_fields(text)) {
        const std::size_t colon = item.rfind(':');
        if (colon == std::string::npos) return make_error("Bad syntax for sorting field `" + item + "`");
        const std::string direction = to_lower(item.substr(colon + 1));
        if (direction != "asc" && direction != "desc")
            return make_error("Order for field` " + item + "` should be either ASC or DESC.");
        keys.push_back({std::string(trim(item.substr(0, colon))), direction == "desc"});
    }
    if (keys.size() > 3) return make_error("Only upto 3 sort_by fields can be specified.");
    return keys;
}

Result<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::filesystem::path& file) {
    auto db = Database::open(file, Database::Mode::ReadWrite);
    if (!db) return db.error();
    std::unique_ptr<SearchIndex> index(new SearchIndex(std::move(db.value())));
    if (auto created = index->create_schema(); !created) return created.error();
    return index;
}

// Version 1 added `text_rows`, so that a document's text rows are found by rowid rather than by
// scanning the whole text table (its collection and id columns cannot be indexed). Older files have
// their text rows rebuilt from the stored documents once.
Result<void> SearchIndex::create_schema() {
    auto made = m_db.exec(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS collections(name TEXT PRIMARY KEY, created_at INTEGER);"
        "CREATE TABLE IF NOT EXISTS documents(collection TEXT, id TEXT, body TEXT, seq INTEGER,"
        " PRIMARY KEY(collection, id));"
        "CREATE VIRTUAL TABLE IF NOT EXISTS document_text USING fts5(collection UNINDEXED, id UNINDEXED,"
        " field UNINDEXED, body, tokenize='unicode61');"
        "CREATE TABLE IF NOT EXISTS text_rows(collection TEXT, id TEXT, text_rowid INTEGER,"
        " PRIMARY KEY(collection, id, text_rowid)) WITHOUT ROWID;");
    if (!made) return made;
    Statement version(m_db.handle(), "PRAGMA user_version");
    if (version.step() && version.integer(0) >= 1) return {};
    return rebuild_text();
}

Result<void> SearchIndex::rebuild_text() {
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    if (auto cleared = m_db.exec("DELETE FROM document_text; DELETE FROM text_rows;"); !cleared) return cleared;
    Statement documents(m_db.handle(), "SELECT collection, body FROM documents");
    while (documents.step()) {
        const json document = json::parse(documents.text(1), nullptr, false);
        if (!document.is_object() || !document.contains("id") || !document["id"].is_string()) continue;
        if (auto indexed = index_text(documents.text(0), document); !indexed) return indexed;
    }
    if (!documents.done_ok()) return make_error("Failed to read documents: " + m_db.last_error());
    if (auto set = m_db.exec("PRAGMA user_version = 1"); !set) return set;
    return transaction.commit();
}

Result<void> SearchIndex::index_text(const std::string& collection, const json& document) {
    const std::string id = document["id"];
    std::vector<std::pair<std::string, std::string>> leaves;
    text_leaves(document, "", leaves);
    for (const auto& [field, text] : leaves) {
        Statement index(m_db.handle(), "INSERT INTO document_text(collection, id, field, body) VALUES(?1, ?2, ?3, ?4)");
        index.bind(1, collection).bind(2, id).bind(3, field).bind(4, text).step();
        if (!index.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
        Statement row(m_db.handle(), "INSERT INTO text_rows(collection, id, text_rowid) VALUES(?1, ?2, ?3)");
        row.bind(1, collection).bind(2, id).bind(3, sqlite3_last_insert_rowid(m_db.handle())).step();
        if (!row.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
    }
    return {};
}

Result<void> SearchIndex::ensure_collection(const std::string& name) {
    std::lock_guard lock(m_mutex);
    Statement insert(m_db.handle(),
                     "INSERT OR IGNORE INTO collections(name, created_at) VALUES(?1, strftime('%s','now'))");
    insert.bind(1, name).step();
    if (!insert.done_ok()) return make_error("Failed to create collection: " + m_db.last_error());
    return {};
}

bool SearchIndex::has_collection(const std::string& name) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db.handle(), "SELECT 1 FROM collections WHERE name = ?1");
    return query.bind(1, name).step();
}

std::int64_t SearchIndex::document_count(const std::string& collection) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db.handle(), "SELECT count(*) FROM documents WHERE collection = ?1");
    return query.bind(1, collection).step() ? query.integer(0) : 0;
}

Result<void> SearchIndex::drop_collection(const std::string& name) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    for (const char* sql :
         {"DELETE FROM collections WHERE name = ?1", "DELETE FROM documents WHERE collection = ?1",
          "DELETE FROM document_text WHERE collection = ?1", "DELETE FROM text_rows WHERE collection = ?1"}) {
        Statement statement(m_db.handle(), sql);
        statement.bind(1, name).step();
        if (!statement.done_ok()) return make_error("Failed to drop collection: " + m_db.last_error());
    }
    return transaction.commit();
}

Result<void> SearchIndex::upsert(const std::string& collection, const json& document) {
    if (!document.is_object() || !document.contains("id") || !document["id"].is_string() ||
        document["id"].get<std::string>().empty()) {
        return make_error("Document must have a non-empty text `id`.");
    }
    const std::string id = document["id"];
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    if (auto removed = remove_locked(collection, id); !removed) return removed;
    Statement insert(m_db.handle(),
                     "INSERT INTO documents(collection, id, body, seq) VALUES(?1, ?2, ?3,"
                     " (SELECT coalesce(max(seq), 0) + 1 FROM documents))");
    insert.bind(1, collection).bind(2, id).bind(3, document.dump()).step();
    if (!insert.done_ok()) return make_error("Failed to store document: " + m_db.last_error());
    if (auto indexed = index_text(collection, document); !indexed) return indexed;
    return transaction.commit();
}

std::optional<json> SearchIndex::get(const std::string& collection, const std::string& id) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db.handle(), "SELECT body FROM documents WHERE collection = ?1 AND id = ?2");
    if (!query.bind(1, collection).bind(2, id).step()) return std::nullopt;
    return json::parse(query.text(0), nullptr, false);
}

Result<bool> SearchIndex::remove(const std::string& collection, const std::string& id) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db.handle(), "SELECT 1 FROM documents WHERE collection = ?1 AND id = ?2");
    const bool existed = query.bind(1, collection).bind(2, id).step();
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun.error();
    if (auto removed = remove_locked(collection, id); !removed) return removed.error();
    if (auto committed = transaction.commit(); !committed) return committed.error();
    return existed;
}

Result<void> SearchIndex::remove_locked(const std::string& collection, const std::string& id) {
    for (const char* sql : {"DELETE FROM documents WHERE collection = ?1 AND id = ?2",
                            "DELETE FROM document_text WHERE rowid IN"
                            " (SELECT text_rowid FROM text_rows WHERE collection = ?1 AND id = ?2)",
                            "DELETE FROM text_rows WHERE collection = ?1 AND id = ?2"}) {
        Statement statement(m_db.handle(), sql);
        statement.bind(1, collection).bind(2, id).step();
        if (!statement.done_ok()) return make_error("Failed to remove document: " + m_db.last_error());
    }
    return {};
}

Result<std::vector<SearchIndex::Match>> SearchIndex::all_documents(const std::string& collection) {
    std::vector<Match> documents;
    Statement query(m_db.handle(), "SELECT body FROM documents WHERE collection = ?1 ORDER BY seq DESC");
    query.bind(1, collection);
    while (query.step()) documents.push_back({query.text(0), 0.0});
    if (!query.done_ok()) return make_error("Failed to search: " + m_db.last_error());
    return documents;
}

// Documents whose searched fields hold every query word, with the best (highest) relevance per
// document. One statement reads the text rows with their documents, so a query costs one pass.
Result<std::vector<SearchIndex::Match>> SearchIndex::text_matches(const SearchQuery& query) {
    const std::string expression = fts_expression(query.q, query.prefix);
    if (expression.empty()) return all_documents(query.collection);
    const bool every_field =
        query.query_by.empty() || std::any_of(query.query_by.begin(), query.query_by.end(), is_embedding_field);
    Statement match(m_db.handle(),
                    "SELECT t.id, t.field, -bm25(document_text), d.body FROM document_text t"
                    " JOIN documents d ON d.collection = t.collection AND d.id = t.id"
                    " WHERE document_text MATCH ?1 AND t.collection = ?2");
    match.bind(1, "body : (" + expression + ")").bind(2, query.collection);
    std::vector<Match> hits;
    std::unordered_map<std::string, std::size_t> seen;
    while (match.step()) {
        const std::string field = match.text(1);
        if (!every_field && std::find(query.query_by.begin(), query.query_by.end(), field) == query.query_by.end())
            continue;
        const double score = match.real(2);
        const auto [at, inserted] = seen.try_emplace(match.text(0), hits.size());
        if (inserted) hits.push_back({match.text(3), score});
        else hits[at->second].score = std::max(hits[at->second].score, score);
    }
    if (!match.done_ok()) return make_error("Failed to search: " + m_db.last_error());
    return hits;
}

Result<json> SearchIndex::search(const SearchQuery& query) {
    std::lock_guard lock(m_mutex);
    auto matches = text_matches(query);
    if (!matches) return matches.error();
    struct Hit {
        json document;
        double score;
    };
    std::vector<Hit> hits;
    for (auto& match : matches.value()) {
        json document = json::parse(match.body, nullptr, false);
        if (filter_matches(query.filter.get(), document)) hits.push_back({std::move(document), match.score});
    }
    std::vector<SortKey> order = query.sort_by;
    if (order.empty() && query.q != "*") order.push_back({"_text_match", true});
    std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
        for (const auto& key : order) {
            if (key.field == "_text_match") {
                if (a.score != b.score) return key.descending ? a.score > b.score : a.score < b.score;
                continue;
            }
            const json* left = sort_value(a.document, key.field);
            const json* right = sort_value(b.document, key.field);
            if (!left || !right) {
                if (left || right) return left != nullptr;  // missing values last, whatever the direction
                continue;
            }
            const int c = compare_values(left, right);
            if (c != 0) return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
    const std::size_t per_page = static_cast<std::size_t>(std::max(query.per_page, 0));
    const std::size_t first = static_cast<std::size_t>(std::max(query.page, 1) - 1) * per_page;
    json page_hits = json::array();
    for (std::size_t i = first; i < hits.size() && i < first + per_page; ++i) {
        page_hits.push_back({{"document", shape_document(hits[i].document, query)},
                             {"highlights", json::array()},
                             {"highlight", json::object()},
                             {"text_match", static_cast<std::int64_t>(hits[i].score * 1000)}});
    }
    Statement total(m_db.handle(), "SELECT count(*) FROM documents WHERE collection = ?1");
    const std::int64_t out_of = total.bind(1, query.collection).step() ? total.integer(0) : 0;
    return json{{"facet_counts", json::array()},
                {"found", hits.size()},
                {"out_of", out_of},
                {"page", std::max(query.page, 1)},
                {"hits", std::move(page_hits)},
                {"search_time_ms", 0},
                {"request_params", {{"collection_name", query.collection}, {"per_page", per_page}, {"q", query.q}}}};
}

}  // namespace ostrelle::service
