#include "search_sql.h"

#include <nlohmann/json.hpp>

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

// Joins terms pairwise, so that a filter of thousands of clauses stays within SQLite's expression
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

// As sets, not correlated with the document, so SQLite reads the matching values once per query,
// through `document_fields_by_value`, rather than once per document. As probes, one look-up of the
// document's own values by the same index.
std::string clause_condition(const FilterNode& clause, std::string_view document, std::string_view collection,
                             SqlParameters& parameters, FilterReading reading) {
    const std::string doc(document);
    const bool negated = clause.op == FilterOp::NotEqual;
    const std::string field = parameters.add(clause.field);
    if (reading == FilterReading::Probes) {
        return std::string(negated ? "NOT " : "") +
               "EXISTS (SELECT 1 FROM document_fields f WHERE f.collection = " + std::string(collection) +
               " AND f.path = " + field + " AND f.id = " + doc + ".id AND (" + value_condition(clause, parameters) +
               "))";
    }
    const std::string matching = "(SELECT f.id FROM document_fields f WHERE f.collection = " + std::string(collection) +
                                 " AND f.path = " + field + " AND (" + value_condition(clause, parameters) + "))";
    return doc + ".id" + (negated ? " NOT IN " : " IN ") + matching;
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

void SqlParameters::bind(Statement& statement) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (const auto* text = std::get_if<std::string>(&m_values[i])) statement.bind(index, *text);
        else if (const auto* whole = std::get_if<std::int64_t>(&m_values[i])) statement.bind(index, *whole);
        else statement.bind_real(index, std::get<double>(m_values[i]));
    }
}

std::string filter_condition(const FilterNode* filter, std::string_view document, std::string_view collection,
                             SqlParameters& parameters, FilterReading reading) {
    if (!filter) return "1";
    if (filter->kind == FilterNode::Kind::Clause)
        return clause_condition(*filter, document, collection, parameters, reading);
    std::vector<std::string> terms;
    for (const auto& child : filter->children)
        terms.push_back(filter_condition(child.get(), document, collection, parameters, reading));
    const bool all = filter->kind == FilterNode::Kind::And;
    return balanced(std::move(terms), all ? "AND" : "OR", all ? "1" : "0");
}

std::string sort_value(const std::string& field, std::string_view document, SqlParameters& parameters) {
    const std::string doc(document);
    return "(SELECT f.value FROM document_fields f WHERE f.collection = " + doc + ".collection AND f.id = " + doc +
           ".id AND f.path = " + parameters.add(field) + " ORDER BY f.ordinal LIMIT 1)";
}

Result<void> install_search_functions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(db, kWordFunction, 2, flags, nullptr, word_function, nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return make_error(std::string("Failed to install the search functions: ") + sqlite3_errmsg(db));
    }
    return {};
}

}  // namespace ostrelle::service
