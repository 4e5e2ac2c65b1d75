#include "search_index.h"

#include "codec.h"
#include "search_sql.h"

#include <algorithm>
#include <cctype>
#include <optional>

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

// Every path a document carries, at every level, arrays flattened, whatever its value: the fields a
// filter may name.
void collect_paths(const json& value, const std::string& path, std::vector<std::string>& out) {
    if (value.is_array()) {
        for (const auto& element : value) collect_paths(element, path, out);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [key, child] : value.items()) {
        const std::string child_path = path.empty() ? key : path + "." + key;
        out.push_back(child_path);
        collect_paths(child, child_path, out);
    }
}

std::vector<std::string> field_paths(const json& document) {
    std::vector<std::string> paths;
    collect_paths(document, "", paths);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void collect_fields(const FilterNode& node, std::vector<std::string>& out) {
    if (node.kind == FilterNode::Kind::Clause) out.push_back(node.field);
    for (const auto& child : node.children) collect_fields(*child, out);
}

// Vector fields have no text here; asking for one searches every text field instead.
bool is_embedding_field(const std::string& field) { return field.size() > 9 && field.ends_with("Embedding"); }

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

// A reader connection borrowed from the pool for one read; it goes back to the pool when the lease ends.
class SearchIndex::Reader {
public:
    Reader(SearchIndex& index, std::unique_ptr<Database> db) : m_index(&index), m_db(std::move(db)) {}
    Reader(Reader&& other) noexcept = default;
    Reader& operator=(Reader&&) = delete;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (m_db) m_index->give_back(std::move(m_db));
    }
    Database& database() { return *m_db; }

private:
    SearchIndex* m_index;
    std::unique_ptr<Database> m_db;
};

namespace {

// Every statement of one read sees the same committed state.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db) : m_db(db), m_begun(db.exec("BEGIN")) {}
    ~ReadTransaction() {
        if (m_begun) (void)m_db.exec("COMMIT");
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    Result<void> begun() const { return m_begun; }

private:
    Database& m_db;
    Result<void> m_begun;
};

Result<std::unique_ptr<Database>> open_reader(const std::filesystem::path& file) {
    auto db = Database::open(file, Database::Mode::ReadOnly);
    if (!db) return db.error();
    auto reader = std::make_unique<Database>(std::move(db.value()));
    if (auto installed = install_search_functions(reader->handle()); !installed) return installed.error();
    return reader;
}

// The FROM and WHERE of the documents a query matches, those passing its filter in `passing` (null
// without a filter). `d` is the document row; a word query adds `m`, its text match, with `m.score`
// (the best relevance of its matching text rows) and `m.position` (its first matching text row, the
// order the index keeps for ties).
std::string matched_documents(const SearchQuery& query, const std::string& expression, const DocumentSet* passing,
                              SqlParameters& parameters) {
    const std::string collection = parameters.add(query.collection);
    std::string from = " FROM documents d WHERE d.collection = " + collection;
    if (!expression.empty()) {
        std::string fields;
        const bool every_field =
            query.query_by.empty() || std::any_of(query.query_by.begin(), query.query_by.end(), is_embedding_field);
        for (const auto& field : query.query_by) fields += (fields.empty() ? "" : ", ") + parameters.add(field);
        // bm25() cannot run inside an aggregate, so the text rows are scored first; "LIMIT -1" keeps
        // SQLite from folding that step into the grouping.
        from =
            " FROM (SELECT id, max(score) AS score, min(position) AS position FROM"
            " (SELECT t.id AS id, -bm25(document_text) AS score, t.rowid AS position"
            " FROM document_text t WHERE document_text MATCH " +
            parameters.add("body : (" + expression + ")") + " AND t.collection = " + collection +
            (every_field ? "" : " AND t.field IN (" + fields + ")") + " LIMIT -1) GROUP BY id) m" +
            " JOIN documents d ON d.collection = " + collection + " AND d.id = m.id WHERE 1";
    }
    return from + " AND " + membership_condition(passing, "d.rowid", parameters);
}

// Every document of the collection but those with a text row of the queried fields that matches
// `expression`: the documents a query's excluded words leave.
Result<DocumentSet> documents_matching(Database& db, const SearchQuery& query, const std::string& expression) {
    SqlParameters parameters;
    const std::string collection = parameters.add(query.collection);
    std::string fields;
    const bool every_field =
        query.query_by.empty() || std::any_of(query.query_by.begin(), query.query_by.end(), is_embedding_field);
    for (const auto& field : query.query_by) fields += (fields.empty() ? "" : ", ") + parameters.add(field);
    Statement statement(db.handle(),
                        "SELECT DISTINCT d.rowid FROM document_text t JOIN documents d ON d.collection = t.collection"
                        " AND d.id = t.id WHERE document_text MATCH " +
                            parameters.add("body : (" + expression + ")") + " AND t.collection = " + collection +
                            (every_field ? "" : " AND t.field IN (" + fields + ")") + " ORDER BY d.rowid");
    if (!statement.ok()) return make_error("Failed to search: " + db.last_error());
    parameters.bind(statement);
    std::vector<std::int64_t> rowids;
    while (statement.step()) rowids.push_back(statement.integer(0));
    if (!statement.done_ok()) return make_error("Failed to search: " + db.last_error());
    return DocumentSet::all_but(std::move(rowids));
}

struct PageRow {
    std::int64_t rowid = 0;
    double score = 0;
};

struct Page {
    std::vector<PageRow> rows;
    std::int64_t found = 0;
};

std::int64_t stored_count(Database& db, const std::string& collection) {
    Statement query(db.handle(), "SELECT documents FROM collection_sizes WHERE collection = ?1");
    return query.bind(1, collection).step() ? query.integer(0) : 0;
}

Result<std::int64_t> count_of(Database& db, const std::string& sql, const SqlParameters& parameters) {
    Statement count(db.handle(), sql);
    if (!count.ok()) return make_error("Failed to search: " + db.last_error());
    parameters.bind(count);
    if (!count.step()) return make_error("Failed to search: " + db.last_error());
    return count.integer(0);
}

// Runs a statement whose first column is a document's rowid and whose second its score, appending
// its rows to the page.
Result<void> rows_of(Database& db, const std::string& sql, const SqlParameters& parameters, Page& page) {
    Statement statement(db.handle(), sql);
    if (!statement.ok()) return make_error("Failed to search: " + db.last_error());
    parameters.bind(statement);
    while (statement.step()) page.rows.push_back({statement.integer(0), statement.real(1)});
    if (!statement.done_ok()) return make_error("Failed to search: " + db.last_error());
    return {};
}

// The page of a query sorted on one field and nothing else, read in the order of
// `document_fields_by_value` until the page is full, so that only the documents before the page's
// end are tested and no match after it is read. First the documents with the field, by its first
// value (then newest first, as everywhere), then those without it, newest first: the order of the
// sorted query below.
Result<void> walk_sort_order(Database& db, const SearchQuery& query, const DocumentSet* passing, std::int64_t found,
                             std::int64_t first, std::int64_t per_page, Page& page) {
    const SortKey& key = query.sort_by.front();
    SqlParameters parameters;
    const std::string collection = parameters.add(query.collection);
    const std::string field = parameters.add(key.field);
    const std::string filter = membership_condition(passing, "d.rowid", parameters);
    // CROSS JOIN keeps the sort field's index as the outer loop.
    const std::string with_field =
        " FROM document_fields s CROSS JOIN documents d ON d.collection = s.collection AND d.id = s.id"
        " WHERE s.collection = " +
        collection + " AND s.path = " + field +
        " AND s.ordinal = (SELECT min(o.ordinal) FROM document_fields o WHERE o.collection = s.collection"
        " AND o.id = s.id AND o.path = s.path) AND " +
        filter;
    const std::string limits = parameters.add(per_page), offset = parameters.add(first);
    if (auto read =
            rows_of(db,
                    "SELECT d.rowid, 0.0" + with_field + " ORDER BY s.value" + (key.descending ? " DESC" : " ASC") +
                        ", d.seq DESC LIMIT " + limits + " OFFSET " + offset,
                    parameters, page);
        !read)
        return read;
    const auto listed = static_cast<std::int64_t>(page.rows.size());
    if (listed == per_page) return {};
    // The page reaches past the documents with the field, into those without it.
    const std::string without_field =
        " FROM documents d WHERE d.collection = " + collection +
        " AND NOT EXISTS (SELECT 1 FROM document_fields o WHERE o.collection = " + collection +
        " AND o.id = d.id AND o.path = " + field + ") AND " + filter;
    std::int64_t with_count = first + listed;
    if (listed == 0) {
        auto without = count_of(db, "SELECT count(*)" + without_field, parameters);
        if (!without) return without.error();
        with_count = found - without.value();
    }
    SqlParameters tail = parameters;
    const std::string rest = tail.add(per_page - listed),
                      skip = tail.add(std::max<std::int64_t>(first - with_count, 0));
    return rows_of(db, "SELECT d.rowid, 0.0" + without_field + " ORDER BY d.seq DESC LIMIT " + rest + " OFFSET " + skip,
                   tail, page);
}

// One page of matches in the query's order, with the count of all matches.
Result<Page> page_of(Database& db, const SearchQuery& query, std::int64_t stored) {
    const TextQuery text = parse_text_query(query.q, query.prefix);
    const std::string& expression = text.match;
    const bool scored = !expression.empty();
    std::optional<DocumentSet> filtered;
    if (query.filter) {
        auto read = documents_passing(db, *query.filter, query.collection);
        if (!read) return read.error();
        filtered = std::move(read.value());
    }
    if (!text.excluded.empty()) {
        auto excluded = documents_matching(db, query, text.excluded);
        if (!excluded) return excluded.error();
        filtered = filtered ? filtered->intersection(excluded.value()) : std::move(excluded.value());
    }
    const DocumentSet* passing = filtered ? &*filtered : nullptr;
    SqlParameters parameters;
    // The matches' own parameters come first, so the count and the page share them.
    const std::string matched = matched_documents(query, expression, passing, parameters);
    Page page;
    const auto per_page = static_cast<std::int64_t>(std::max(query.per_page, 0));
    const std::int64_t first = static_cast<std::int64_t>(std::max(query.page, 1) - 1) * per_page;
    // Without words the count comes first, so that an empty section or a page past the end reads no
    // rows. With words it rides on the page's own statement below: counting apart would run the
    // full-text match twice.
    if (!scored) {
        const auto listed = passing ? passing->listed_count() : std::nullopt;
        auto found = listed ? Result<std::int64_t>(*listed) : count_of(db, "SELECT count(*)" + matched, parameters);
        if (!found) return found.error();
        page.found = found.value();
        if (per_page == 0 || first >= page.found) return page;
        // Reading in sort order tests about stored / found documents per listed one; sorting every
        // match tests each once. The walk wins when the matches are a large share of the collection.
        const bool one_field = query.sort_by.size() == 1 && query.sort_by.front().field != "_text_match";
        if (one_field && static_cast<double>(first + per_page) * static_cast<double>(stored) <
                             static_cast<double>(page.found) * static_cast<double>(page.found)) {
            if (auto walked = walk_sort_order(db, query, passing, page.found, first, per_page, page); !walked)
                return walked.error();
            return page;
        }
    }
    const std::string score = scored ? "m.score" : "0.0";
    std::vector<SortKey> order_keys = query.sort_by;
    if (order_keys.empty() && query.q != "*") order_keys.push_back({"_text_match", true});
    std::string columns, order;
    for (std::size_t i = 0; i < order_keys.size(); ++i) {
        const SortKey& key = order_keys[i];
        const char* direction = key.descending ? " DESC" : " ASC";
        if (key.field == "_text_match") {
            order += score + direction + ", ";
            continue;
        }
        const std::string column = "k" + std::to_string(i);
        columns += ", " + sort_value(key.field, "d", parameters) + " AS " + column;
        // Documents without the field come last, whatever the direction.
        order += column + " IS NULL, " + column + direction + ", ";
    }
    order += scored ? "m.position" : "d.seq DESC";
    const std::string limits =
        " ORDER BY " + order + " LIMIT " + parameters.add(per_page) + " OFFSET " + parameters.add(first);
    if (!scored) {
        if (auto read = rows_of(db, "SELECT d.rowid, 0.0" + columns + matched + limits, parameters, page); !read)
            return read.error();
        return page;
    }
    Statement statement(db.handle(), "SELECT d.rowid, " + score + ", count(*) OVER ()" + columns + matched + limits);
    if (!statement.ok()) return make_error("Failed to search: " + db.last_error());
    parameters.bind(statement);
    while (statement.step()) {
        page.rows.push_back({statement.integer(0), statement.real(1)});
        page.found = statement.integer(2);
    }
    if (!statement.done_ok()) return make_error("Failed to search: " + db.last_error());
    if (!page.rows.empty()) return page;
    // A page past the end has no row to carry the count. The parameters after the matches' own are
    // bound past the end of this statement, where SQLite ignores them.
    auto found = count_of(db, "SELECT count(*)" + matched, parameters);
    if (!found) return found.error();
    page.found = found.value();
    return page;
}

}  // namespace

TextQuery parse_text_query(std::string_view q, bool prefix) {
    TextQuery parsed;
    auto is_word = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
    // Each word is quoted, so no query text acts as an operator; a phrase is one quoted string of
    // its words, which FTS5 matches as adjacent words in order.
    auto add = [&](std::string& expression, const char* joiner, const std::string& words, bool as_prefix) {
        if (words.empty()) return;
        if (!expression.empty()) expression += joiner;
        expression += "\"" + words + "\"" + (as_prefix ? "*" : "");
    };
    std::size_t i = 0;
    while (i < q.size()) {
        const auto c = static_cast<unsigned char>(q[i]);
        const bool at_start = i == 0 || std::isspace(static_cast<unsigned char>(q[i - 1]));
        const bool excluded = c == '-' && at_start && i + 1 < q.size() &&
                              (q[i + 1] == '"' || is_word(static_cast<unsigned char>(q[i + 1])));
        const std::size_t begin = excluded ? i + 1 : i;
        if (begin < q.size() && q[begin] == '"') {
            std::size_t end = q.find('"', begin + 1);
            if (end == std::string_view::npos) end = q.size();
            std::string words, word;
            for (std::size_t j = begin + 1; j <= end; ++j) {
                if (j < end && is_word(static_cast<unsigned char>(q[j]))) {
                    word += q[j];
                    continue;
                }
                if (word.empty()) continue;
                words += (words.empty() ? "" : " ") + word;
                word.clear();
            }
            if (excluded) add(parsed.excluded, " OR ", words, false);
            else add(parsed.match, " AND ", words, false);
            i = end + 1;
            continue;
        }
        if (!is_word(static_cast<unsigned char>(q[begin]))) {
            i = begin + 1;
            continue;
        }
        std::size_t end = begin;
        while (end < q.size() && is_word(static_cast<unsigned char>(q[end]))) ++end;
        const std::string word(q.substr(begin, end - begin));
        // An excluded word is excluded as written, never as the start of longer words.
        if (excluded) add(parsed.excluded, " OR ", word, false);
        else add(parsed.match, " AND ", word, prefix);
        i = end;
    }
    return parsed;
}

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
    std::unique_ptr<SearchIndex> index(new SearchIndex(std::move(db.value()), file));
    if (auto created = index->create_schema(); !created) return created.error();
    return index;
}

// Version 1 added `text_rows`, so that a document's text rows are found by rowid rather than by
// scanning the whole text table (its collection and id columns cannot be indexed). Version 2 added
// `document_fields`, the values searches filter and sort on, and `collection_sizes`. Version 3 gave
// each field row its document's rowid, so that a filter's clauses read their documents from the
// value index alone. Older files have these rebuilt from the stored documents once.
Result<void> SearchIndex::create_schema() {
    auto made = m_db.exec(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS collections(name TEXT PRIMARY KEY, created_at INTEGER);"
        "CREATE TABLE IF NOT EXISTS documents(collection TEXT, id TEXT, body TEXT, seq INTEGER,"
        " PRIMARY KEY(collection, id));"
        "CREATE VIRTUAL TABLE IF NOT EXISTS document_text USING fts5(collection UNINDEXED, id UNINDEXED,"
        " field UNINDEXED, body, tokenize='unicode61');"
        "CREATE TABLE IF NOT EXISTS text_rows(collection TEXT, id TEXT, text_rowid INTEGER,"
        " PRIMARY KEY(collection, id, text_rowid)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS collection_sizes(collection TEXT PRIMARY KEY, documents INTEGER NOT NULL)"
        " WITHOUT ROWID;");
    if (!made) return made;
    const std::int64_t version = [&] {
        // Finalized before the drop below, which a statement still open would lock out.
        Statement read(m_db.handle(), "PRAGMA user_version");
        return read.step() ? read.integer(0) : 0;
    }();
    // An older field table lacks `doc`; it is made again and filled below.
    if (version < 3) {
        if (auto dropped = m_db.exec("DROP TABLE IF EXISTS document_fields"); !dropped) return dropped;
    }
    made = m_db.exec(
        // `value` has no declared type, so texts stay texts and numbers numbers.
        "CREATE TABLE IF NOT EXISTS document_fields(collection TEXT, id TEXT, path TEXT, ordinal INTEGER,"
        " kind INTEGER, value, doc INTEGER, PRIMARY KEY(collection, id, path, ordinal)) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS document_fields_by_value ON document_fields(collection, path, value, doc, kind);"
        // The collection's schema: every field declared or carried by a document since it was made.
        "CREATE TABLE IF NOT EXISTS collection_fields(collection TEXT, path TEXT, PRIMARY KEY(collection, path))"
        " WITHOUT ROWID;");
    if (!made || version >= 4) return made;
    return rebuild_derived();
}

Result<void> SearchIndex::rebuild_derived() {
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    if (auto cleared = m_db.exec("DELETE FROM document_text; DELETE FROM text_rows; DELETE FROM document_fields;"
                                 " DELETE FROM collection_sizes;");
        !cleared)
        return cleared;
    Statement documents(m_db.handle(), "SELECT rowid, collection, body FROM documents");
    while (documents.step()) {
        const json document = json::parse(documents.text(2), nullptr, false);
        if (!document.is_object() || !document.contains("id") || !document["id"].is_string()) continue;
        if (auto indexed = index_document(documents.text(1), documents.integer(0), document); !indexed) return indexed;
    }
    if (!documents.done_ok()) return make_error("Failed to read documents: " + m_db.last_error());
    if (auto counted = m_db.exec("INSERT INTO collection_sizes(collection, documents)"
                                 " SELECT collection, count(*) FROM documents GROUP BY collection;"
                                 " PRAGMA user_version = 4");
        !counted)
        return counted;
    return transaction.commit();
}

Result<void> SearchIndex::index_document(const std::string& collection, std::int64_t rowid, const json& document) {
    const std::string id = document["id"];
    std::vector<std::pair<std::string, std::string>> leaves;
    text_leaves(document, "", leaves);
    Statement index(m_db.handle(), "INSERT INTO document_text(collection, id, field, body) VALUES(?1, ?2, ?3, ?4)");
    Statement row(m_db.handle(), "INSERT INTO text_rows(collection, id, text_rowid) VALUES(?1, ?2, ?3)");
    for (const auto& [field, text] : leaves) {
        index.reset().bind(1, collection).bind(2, id).bind(3, field).bind(4, text).step();
        if (!index.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
        row.reset().bind(1, collection).bind(2, id).bind(3, std::int64_t{sqlite3_last_insert_rowid(m_db.handle())});
        row.step();
        if (!row.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
    }
    Statement known(m_db.handle(), "INSERT OR IGNORE INTO collection_fields(collection, path) VALUES(?1, ?2)");
    for (const std::string& path : field_paths(document)) {
        known.reset().bind(1, collection).bind(2, path).step();
        if (!known.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
    }
    Statement field(m_db.handle(),
                    "INSERT INTO document_fields(collection, id, path, ordinal, kind, value, doc)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    std::int64_t ordinal = 0;
    for (const FieldLeaf& leaf : field_leaves(document)) {
        field.reset().bind(1, collection).bind(2, id).bind(3, leaf.path).bind(4, ordinal++);
        field.bind(5, std::int64_t{static_cast<int>(leaf.kind)});
        if (leaf.kind == FieldKind::Number) field.bind_real(6, leaf.number);
        else field.bind(6, leaf.text);
        field.bind(7, rowid).step();
        if (!field.done_ok()) return make_error("Failed to index document: " + m_db.last_error());
    }
    return {};
}

Result<void> SearchIndex::ensure_collection(const std::string& name) {
    std::lock_guard lock(m_write_mutex);
    Statement insert(m_db.handle(),
                     "INSERT OR IGNORE INTO collections(name, created_at) VALUES(?1, strftime('%s','now'))");
    insert.bind(1, name).step();
    if (!insert.done_ok()) return make_error("Failed to create collection: " + m_db.last_error());
    return {};
}

bool SearchIndex::has_collection(const std::string& name) {
    auto reader = borrow_reader();
    if (!reader) return false;
    Statement query(reader.value().database().handle(), "SELECT 1 FROM collections WHERE name = ?1");
    return query.bind(1, name).step();
}

std::int64_t SearchIndex::document_count(const std::string& collection) {
    auto reader = borrow_reader();
    return reader ? stored_count(reader.value().database(), collection) : 0;
}

Result<void> SearchIndex::drop_collection(const std::string& name) {
    std::lock_guard lock(m_write_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    for (const char* sql :
         {"DELETE FROM collections WHERE name = ?1", "DELETE FROM documents WHERE collection = ?1",
          "DELETE FROM document_text WHERE collection = ?1", "DELETE FROM text_rows WHERE collection = ?1",
          "DELETE FROM document_fields WHERE collection = ?1", "DELETE FROM collection_sizes WHERE collection = ?1",
          "DELETE FROM collection_fields WHERE collection = ?1"}) {
        Statement statement(m_db.handle(), sql);
        statement.bind(1, name).step();
        if (!statement.done_ok()) return make_error("Failed to drop collection: " + m_db.last_error());
    }
    return transaction.commit();
}

Result<void> SearchIndex::declare_fields(const std::string& collection, const std::vector<std::string>& paths) {
    std::lock_guard lock(m_write_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    Statement known(m_db.handle(), "INSERT OR IGNORE INTO collection_fields(collection, path) VALUES(?1, ?2)");
    for (const std::string& path : paths) {
        known.reset().bind(1, collection).bind(2, path).step();
        if (!known.done_ok()) return make_error("Failed to declare fields: " + m_db.last_error());
    }
    return transaction.commit();
}

Result<std::optional<std::string>> SearchIndex::unknown_field(const std::string& collection, const FilterNode* filter) {
    if (!filter) return std::optional<std::string>();
    std::vector<std::string> fields;
    collect_fields(*filter, fields);
    auto reader = borrow_reader();
    if (!reader) return reader.error();
    Statement known(reader.value().database().handle(),
                    "SELECT 1 FROM collection_fields WHERE collection = ?1 AND path = ?2");
    for (const std::string& field : fields) {
        if (field == "id") continue;
        if (known.reset().bind(1, collection).bind(2, field).step()) continue;
        if (!known.done_ok()) return make_error("Failed to search: " + reader.value().database().last_error());
        return std::optional<std::string>(field);
    }
    return std::optional<std::string>();
}

Result<void> SearchIndex::upsert(const std::string& collection, const json& document) {
    if (!document.is_object() || !document.contains("id") || !document["id"].is_string() ||
        document["id"].get<std::string>().empty()) {
        return make_error("Document must have a non-empty text `id`.");
    }
    const std::string id = document["id"];
    std::lock_guard lock(m_write_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun;
    auto replaced = remove_locked(collection, id);
    if (!replaced) return replaced.error();
    Statement insert(m_db.handle(),
                     "INSERT INTO documents(collection, id, body, seq) VALUES(?1, ?2, ?3,"
                     " (SELECT coalesce(max(seq), 0) + 1 FROM documents))");
    insert.bind(1, collection).bind(2, id).bind(3, document.dump()).step();
    if (!insert.done_ok()) return make_error("Failed to store document: " + m_db.last_error());
    if (auto indexed = index_document(collection, sqlite3_last_insert_rowid(m_db.handle()), document); !indexed)
        return indexed;
    if (!replaced.value()) {
        if (auto counted = count_change(collection, 1); !counted) return counted;
    }
    return transaction.commit();
}

std::optional<json> SearchIndex::get(const std::string& collection, const std::string& id) {
    auto reader = borrow_reader();
    if (!reader) return std::nullopt;
    Statement query(reader.value().database().handle(), "SELECT body FROM documents WHERE collection = ?1 AND id = ?2");
    if (!query.bind(1, collection).bind(2, id).step()) return std::nullopt;
    return json::parse(query.text(0), nullptr, false);
}

Result<bool> SearchIndex::remove(const std::string& collection, const std::string& id) {
    std::lock_guard lock(m_write_mutex);
    Transaction transaction(m_db);
    if (auto begun = transaction.begun(); !begun) return begun.error();
    auto removed = remove_locked(collection, id);
    if (!removed) return removed.error();
    if (removed.value()) {
        if (auto counted = count_change(collection, -1); !counted) return counted.error();
    }
    if (auto committed = transaction.commit(); !committed) return committed.error();
    return removed;
}

Result<bool> SearchIndex::remove_locked(const std::string& collection, const std::string& id) {
    bool stored = false;
    for (const char* sql : {"DELETE FROM documents WHERE collection = ?1 AND id = ?2",
                            "DELETE FROM document_text WHERE rowid IN"
                            " (SELECT text_rowid FROM text_rows WHERE collection = ?1 AND id = ?2)",
                            "DELETE FROM text_rows WHERE collection = ?1 AND id = ?2",
                            "DELETE FROM document_fields WHERE collection = ?1 AND id = ?2"}) {
        Statement statement(m_db.handle(), sql);
        statement.bind(1, collection).bind(2, id).step();
        if (!statement.done_ok()) return make_error("Failed to remove document: " + m_db.last_error());
        if (!stored) stored = sqlite3_changes(m_db.handle()) > 0;  // the documents row comes first
    }
    return stored;
}

Result<void> SearchIndex::count_change(const std::string& collection, int change) {
    Statement statement(m_db.handle(),
                        "INSERT INTO collection_sizes(collection, documents) VALUES(?1, ?2)"
                        " ON CONFLICT(collection) DO UPDATE SET documents = documents + excluded.documents");
    statement.bind(1, collection).bind(2, std::int64_t{change}).step();
    if (!statement.done_ok()) return make_error("Failed to count documents: " + m_db.last_error());
    return {};
}

Result<SearchIndex::Reader> SearchIndex::borrow_reader() {
    std::unique_lock lock(m_pool_mutex);
    m_reader_returned.wait(lock, [&] { return !m_idle_readers.empty() || m_open_readers < kMaxReaders; });
    if (!m_idle_readers.empty()) {
        std::unique_ptr<Database> reader = std::move(m_idle_readers.back());
        m_idle_readers.pop_back();
        return Reader(*this, std::move(reader));
    }
    ++m_open_readers;
    lock.unlock();
    auto opened = open_reader(m_file);
    if (opened) return Reader(*this, std::move(opened.value()));
    lock.lock();
    --m_open_readers;
    m_reader_returned.notify_one();
    return opened.error();
}

void SearchIndex::give_back(std::unique_ptr<Database> reader) {
    {
        std::lock_guard lock(m_pool_mutex);
        m_idle_readers.push_back(std::move(reader));
    }
    m_reader_returned.notify_one();
}

Result<json> SearchIndex::search(const SearchQuery& query) {
    auto reader = borrow_reader();
    if (!reader) return reader.error();
    Database& db = reader.value().database();
    if (m_search_probe) m_search_probe();
    ReadTransaction snapshot(db);
    if (auto begun = snapshot.begun(); !begun) return begun.error();
    const std::int64_t stored = stored_count(db, query.collection);
    auto page = page_of(db, query, stored);
    if (!page) return page.error();
    json page_hits = json::array();
    Statement body(db.handle(), "SELECT body FROM documents WHERE rowid = ?1");
    for (const PageRow& row : page.value().rows) {
        if (!body.reset().bind(1, row.rowid).step()) return make_error("Failed to search: " + db.last_error());
        page_hits.push_back({{"document", shape_document(json::parse(body.text(0), nullptr, false), query)},
                             {"highlights", json::array()},
                             {"highlight", json::object()},
                             {"text_match", static_cast<std::int64_t>(row.score * 1000)}});
    }
    return json{{"facet_counts", json::array()},
                {"found", page.value().found},
                {"out_of", stored},
                {"page", std::max(query.page, 1)},
                {"hits", std::move(page_hits)},
                {"search_time_ms", 0},
                {"request_params",
                 {{"collection_name", query.collection}, {"per_page", std::max(query.per_page, 0)}, {"q", query.q}}}};
}

}  // namespace ostrelle::service
