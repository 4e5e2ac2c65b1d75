// A search's filter and sort order over the index's field table, so that a search filters, sorts,
// pages and counts without the documents being parsed. The table holds each document's text, true or
// false and number leaves by dotted path (arrays flattened, as the filter language reads them):
//   document_fields(collection, id, path, ordinal, kind, value, doc)
// where `ordinal` is the leaf's place in the document, `value` is a text for `FieldKind::Text` and
// `FieldKind::Boolean` ("true", "false") and a real number for `FieldKind::Number`, and `doc` is the
// rowid of the document's row in `documents`.
// Pure functions but `documents_passing`, which reads the connection it is given; any thread. Every
// value reaches SQLite as a bound parameter, never as SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "search_filter.h"
#include "sqlite_db.h"

namespace ostrelle::service {

enum class FieldKind { Text = 0, Boolean = 1, Number = 2 };

struct FieldLeaf {
    std::string path;
    FieldKind kind = FieldKind::Text;
    std::string text;   // Text and Boolean
    double number = 0;  // Number
};

// The leaves a document stores in document_fields, in document order. Vector fields (names ending in
// "Embedding") are left out: they are searched by meaning, never filtered or sorted on.
std::vector<FieldLeaf> field_leaves(const nlohmann::json& document);

// The documents of one collection that pass a filter, by the rowids of their `documents` rows: those
// listed, or every document of the collection but those listed.
class DocumentSet {
public:
    static DocumentSet listing(std::vector<std::int64_t> rowids);
    static DocumentSet all_but(std::vector<std::int64_t> rowids);
    bool contains(std::int64_t rowid) const;
    // How many documents the set holds, known without reading the collection when it lists them.
    std::optional<std::int64_t> listed_count() const;
    bool is_empty() const { return !m_all_but && m_rowids.empty(); }
    bool is_everything() const { return m_all_but && m_rowids.empty(); }
    DocumentSet intersection(const DocumentSet& other) const;
    DocumentSet union_with(const DocumentSet& other) const;

private:
    DocumentSet(std::vector<std::int64_t> rowids, bool all_but);
    DocumentSet complement() const { return {m_rowids, !m_all_but}; }

    std::vector<std::int64_t> m_rowids;  // sorted, each once
    bool m_all_but = false;
};

// The parameters of one statement, numbered in the order they are added.
class SqlParameters {
public:
    // The placeholder ("?N") that stands for the value.
    std::string add(std::string text);
    std::string add(double number);
    std::string add(std::int64_t number);
    // A set the statement's membership conditions read; it must outlive the statement.
    std::string add(const DocumentSet& set);
    void bind(Statement& statement) const;

private:
    std::vector<std::variant<std::string, double, std::int64_t, const DocumentSet*>> m_values;
};

// The documents of `collection` that pass `filter`, with the meaning of `filter_matches`, read in
// the caller's transaction. Each clause reads its matching values once, as one range of
// `document_fields_by_value`, and the clauses combine here: counting thousands of matches then costs
// one range per clause rather than a look-up per document and clause.
Result<DocumentSet> documents_passing(Database& db, const FilterNode& filter, const std::string& collection);

// A condition that holds when the `documents` row whose rowid is `rowid` is in `set` (always, for a
// null set: no filter).
std::string membership_condition(const DocumentSet* set, std::string_view rowid, SqlParameters& parameters);

// The value a sort on `field` orders by: the field's first leaf in the document, NULL without one.
std::string sort_value(const std::string& field, std::string_view document, SqlParameters& parameters);

// Installs the functions the conditions call (the ":" operator's word match, the set membership) on a
// connection.
Result<void> install_search_functions(sqlite3* db);

}  // namespace ostrelle::service
