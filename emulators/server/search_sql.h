// A search's filter and sort order as SQL over the index's field table, so that SQLite filters, sorts,
// pages and counts without the documents being parsed. The table holds each document's text, true or
// false and number leaves by dotted path (arrays flattened, as the filter language reads them):
//   document_fields(collection, id, path, ordinal, kind, value)
// where `ordinal` is the leaf's place in the document and `value` is a text for `FieldKind::Text` and
// `FieldKind::Boolean` ("true", "false") and a real number for `FieldKind::Number`.
// Pure functions; any thread. Every value reaches SQLite as a bound parameter, never as SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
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

// The parameters of one statement, numbered in the order they are added.
class SqlParameters {
public:
    // The placeholder ("?N") that stands for the value.
    std::string add(std::string text);
    std::string add(double number);
    std::string add(std::int64_t number);
    void bind(Statement& statement) const;

private:
    std::vector<std::variant<std::string, double, std::int64_t>> m_values;
};

// How a condition reads the field table: `Sets` reads each clause's matching documents once per
// statement (cheap per document when most documents are tested); `Probes` looks up each tested
// document's own values (cheap when a statement stops after a few documents, as a page in sort
// order does).
enum class FilterReading { Sets, Probes };

// A condition on the `documents` row named `document` of the collection `collection` (a placeholder
// already in `parameters`) that holds when the document passes `filter` (a null filter holds
// always), with the meaning of `filter_matches`.
std::string filter_condition(const FilterNode* filter, std::string_view document, std::string_view collection,
                             SqlParameters& parameters, FilterReading reading = FilterReading::Sets);

// The value a sort on `field` orders by: the field's first leaf in the document, NULL without one.
std::string sort_value(const std::string& field, std::string_view document, SqlParameters& parameters);

// Installs the functions the conditions call (the ":" operator's word match) on a connection.
Result<void> install_search_functions(sqlite3* db);

}  // namespace ostrelle::service
