#include "search_sql.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace ostrelle::service {

namespace {

using nlohmann::json;

constexpr const char* kWordFunction = "ostrelle_word";

bool is_vector_field(const std::string& key) { return key.size() > 9 && key.ends_with("Embedding"); }

void collect_leaves(const json& value, const std::string& path, std::vector<FieldLeaf>& out) {
    if (value.is_array()) {
        for (const auto& element : value) collect_leaves(element, path, out);
    } else if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            if (!is_vector_field(key)) collect_leaves(child, path.empty() ? key : path + "." + key, out);
        }
    } else if (value.is_string()) {
        out.push_back({path, FieldKind::Text, value.get<std::string>(), 0});
    } else if (value.is_boolean()) {
        out.push_back({path, FieldKind::Boolean, value.get<bool>() ? "true" : "false", 0});
    } else if (value.is_number()) {
        out.push_back({path, FieldKind::Number, {}, value.get<double>()});
    }
    // A null holds no value: a filter finds nothing there and a sort takes it as missing.
}

// Joins terms pairwise, so that a clause of thousands of values stays within SQLite's expression
// depth (1000): a flat chain of "a OR b OR c" nests one level per term.
std::string balanced(std::vector<std::string> terms, std::string_view joiner, std::string_view none) {
    if (terms.empty()) return std::string(none);
    while (terms.size() > 1) {
        std::vector<std::string> joined;
        for (std::size_t i = 0; i < terms.size(); i += 2) {
            joined.push_back(i + 1 < terms.size()
                                 ? "(" + terms[i] + " " + std::string(joiner) + " " + terms[i + 1] + ")"
                                 : std::move(terms[i]));
        }
        terms = std::move(joined);
    }
    return std::move(terms.front());
}

// Texts and true/false compare as texts, numbers as numbers: a bound text never equals a stored
// real number, and a value that reads as a number is offered as one too.
std::string equal_values(const std::vector<std::string>& values, SqlParameters& parameters) {
    std::string list;
    for (const auto& value : values) {
        list += (list.empty() ? "" : ", ") + parameters.add(value);
        if (const auto number = filter_number(value)) list += ", " + parameters.add(*number);
    }
    return "f.value IN (" + list + ")";
}

std::string number_condition(const FilterNode& clause, SqlParameters& parameters) {
    static constexpr std::pair<FilterOp, const char*> kOperators[] = {{FilterOp::Greater, " > "},
                                                                      {FilterOp::GreaterEqual, " >= "},
                                                                      {FilterOp::Less, " < "},
                                                                      {FilterOp::LessEqual, " <= "}};
    std::vector<std::string> terms;
    if (clause.op == FilterOp::Range) {
        for (std::size_t i = 0; i + 1 < clause.values.size(); i += 2) {
            const auto low = filter_number(clause.values[i]), high = filter_number(clause.values[i + 1]);
            if (low && high)
                terms.push_back("f.value BETWEEN " + parameters.add(*low) + " AND " + parameters.add(*high));
        }
    } else {
        const char* sign = "";
        for (const auto& [op, text] : kOperators) {
            if (op == clause.op) sign = text;
        }
        for (const auto& value : clause.values) {
            if (const auto number = filter_number(value)) terms.push_back("f.value" + (sign + parameters.add(*number)));
        }
    }
    if (terms.empty()) return "0";  // no value reads as a number: nothing compares
    return "f.kind = " + std::to_string(static_cast<int>(FieldKind::Number)) + " AND " +
           balanced(std::move(terms), "OR", "0");
}

std::string value_condition(const FilterNode& clause, SqlParameters& parameters) {
    switch (clause.op) {
        case FilterOp::Equal:
        case FilterOp::NotEqual: return equal_values(clause.values, parameters);
        case FilterOp::Match: {
            std::vector<std::string> words;
            for (const auto& value : clause.values)
                words.push_back(std::string(kWordFunction) + "(f.value, " + parameters.add(value) + ")");
            const std::string text = std::to_string(static_cast<int>(FieldKind::Text));
            return "(f.kind = " + text + " AND " + balanced(std::move(words), "OR", "0") + ") OR (f.kind <> " + text +
                   " AND " + equal_values(clause.values, parameters) + ")";
        }
        default: return number_condition(clause, parameters);
    }
}

constexpr const char* kMemberFunction = "ostrelle_member";
constexpr const char* kSetType = "ostrelle_document_set";

// The documents with a leaf at the clause's path that the clause's values accept, read from
// `document_fields_by_value` alone. A "!=" clause holds for every other document.
Result<DocumentSet> clause_documents(Database& db, const FilterNode& clause, const std::string& collection) {
    SqlParameters parameters;
    const std::string collection_value = parameters.add(collection);
    const std::string field = parameters.add(clause.field);
    Statement statement(db.handle(), "SELECT f.doc FROM document_fields f WHERE f.collection = " + collection_value +
                                         " AND f.path = " + field + " AND (" + value_condition(clause, parameters) +
                                         ")");
    if (!statement.ok()) return make_error("Failed to search: " + db.last_error());
    parameters.bind(statement);
    std::vector<std::int64_t> rowids;
    while (statement.step()) rowids.push_back(statement.integer(0));
    if (!statement.done_ok()) return make_error("Failed to search: " + db.last_error());
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    return clause.op == FilterOp::NotEqual ? DocumentSet::all_but(std::move(rowids))
                                           : DocumentSet::listing(std::move(rowids));
}

void member_function(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* set = static_cast<const DocumentSet*>(sqlite3_value_pointer(arguments[0], kSetType));
    sqlite3_result_int(context, set && set->contains(sqlite3_value_int64(arguments[1])) ? 1 : 0);
}

void word_function(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* text = sqlite3_value_text(arguments[0]);
    const auto* word = sqlite3_value_text(arguments[1]);
    if (!text || !word) return sqlite3_result_int(context, 0);
    const std::string_view text_view(reinterpret_cast<const char*>(text), sqlite3_value_bytes(arguments[0]));
    const std::string_view word_view(reinterpret_cast<const char*>(word), sqlite3_value_bytes(arguments[1]));
    sqlite3_result_int(context, matches_word(text_view, word_view) ? 1 : 0);
}

}  // namespace

std::vector<FieldLeaf> field_leaves(const json& document) {
    std::vector<FieldLeaf> leaves;
    collect_leaves(document, "", leaves);
    return leaves;
}

DocumentSet::DocumentSet(std::vector<std::int64_t> rowids, bool all_but)
    : m_rowids(std::move(rowids)), m_all_but(all_but) {}

DocumentSet DocumentSet::listing(std::vector<std::int64_t> rowids) { return {std::move(rowids), false}; }
DocumentSet DocumentSet::all_but(std::vector<std::int64_t> rowids) { return {std::move(rowids), true}; }

bool DocumentSet::contains(std::int64_t rowid) const {
    return std::binary_search(m_rowids.begin(), m_rowids.end(), rowid) != m_all_but;
}

std::optional<std::int64_t> DocumentSet::listed_count() const {
    if (m_all_but) return std::nullopt;
    return static_cast<std::int64_t>(m_rowids.size());
}

DocumentSet DocumentSet::intersection(const DocumentSet& other) const {
    std::vector<std::int64_t> rowids;
    const auto& mine = m_rowids;
    const auto& theirs = other.m_rowids;
    auto out = std::back_inserter(rowids);
    if (!m_all_but && !other.m_all_but) {
        std::set_intersection(mine.begin(), mine.end(), theirs.begin(), theirs.end(), out);
    } else if (!m_all_but) {
        std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), out);
    } else if (!other.m_all_but) {
        std::set_difference(theirs.begin(), theirs.end(), mine.begin(), mine.end(), out);
    } else {
        std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), out);
    }
    return {std::move(rowids), m_all_but && other.m_all_but};
}

// Either holds where neither's complement does.
DocumentSet DocumentSet::union_with(const DocumentSet& other) const {
    return complement().intersection(other.complement()).complement();
}

std::string SqlParameters::add(std::string text) {
    m_values.emplace_back(std::move(text));
    return "?" + std::to_string(m_values.size());
}

std::string SqlParameters::add(double number) {
    m_values.emplace_back(number);
    return "?" + std::to_string(m_values.size());
}

std::string SqlParameters::add(std::int64_t number) {
    m_values.emplace_back(number);
    return "?" + std::to_string(m_values.size());
}

std::string SqlParameters::add(const DocumentSet& set) {
    m_values.emplace_back(&set);
    return "?" + std::to_string(m_values.size());
}

void SqlParameters::bind(Statement& statement) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (const auto* text = std::get_if<std::string>(&m_values[i])) statement.bind(index, *text);
        else if (const auto* whole = std::get_if<std::int64_t>(&m_values[i])) statement.bind(index, *whole);
        else if (const auto* set = std::get_if<const DocumentSet*>(&m_values[i]))
            statement.bind_pointer(index, *set, kSetType);
        else statement.bind_real(index, std::get<double>(m_values[i]));
    }
}

Result<DocumentSet> documents_passing(Database& db, const FilterNode& filter, const std::string& collection) {
    if (filter.kind == FilterNode::Kind::Clause) return clause_documents(db, filter, collection);
    const bool all = filter.kind == FilterNode::Kind::And;
    DocumentSet passing = all ? DocumentSet::all_but({}) : DocumentSet::listing({});
    for (const auto& child : filter.children) {
        // Nothing can enter an empty intersection or leave a union of everything, so the clauses left
        // need not be read.
        if (all ? passing.is_empty() : passing.is_everything()) break;
        auto part = documents_passing(db, *child, collection);
        if (!part) return part;
        passing = all ? passing.intersection(part.value()) : passing.union_with(part.value());
    }
    return passing;
}

std::string membership_condition(const DocumentSet* set, std::string_view rowid, SqlParameters& parameters) {
    if (!set) return "1";
    return std::string(kMemberFunction) + "(" + parameters.add(*set) + ", " + std::string(rowid) + ")";
}

std::string sort_value(const std::string& field, std::string_view document, SqlParameters& parameters) {
    const std::string doc(document);
    return "(SELECT f.value FROM document_fields f WHERE f.collection = " + doc + ".collection AND f.id = " + doc +
           ".id AND f.path = " + parameters.add(field) + " ORDER BY f.ordinal LIMIT 1)";
}

Result<void> install_search_functions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(db, kWordFunction, 2, flags, nullptr, word_function, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(db, kMemberFunction, 2, flags, nullptr, member_function, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        return make_error(std::string("Failed to install the search functions: ") + sqlite3_errmsg(db));
    }
    return {};
}

}  // namespace ostrelle::service
