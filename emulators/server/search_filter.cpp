#include "search_filter.h"

#include "codec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace ostrelle::service {

namespace {

using nlohmann::json;

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    Result<Filter> parse_all() {
        auto node = parse_or();
        if (!node) return node;
        skip_blanks();
        if (m_at != m_text.size()) return fail("unexpected text");
        return node;
    }

private:
    Result<Filter> parse_or() { return parse_chain("||", FilterNode::Kind::Or, &Parser::parse_and); }
    Result<Filter> parse_and() { return parse_chain("&&", FilterNode::Kind::And, &Parser::parse_term); }

    Result<Filter> parse_chain(std::string_view joiner, FilterNode::Kind kind, Result<Filter> (Parser::*next)()) {
        auto first = (this->*next)();
        if (!first) return first;
        auto node = std::make_shared<FilterNode>();
        node->kind = kind;
        node->children.push_back(first.value());
        while (skip_blanks(), m_text.substr(m_at, 2) == joiner) {
            m_at += 2;
            auto more = (this->*next)();
            if (!more) return more;
            node->children.push_back(more.value());
        }
        if (node->children.size() == 1) return node->children.front();
        return Filter(node);
    }

    Result<Filter> parse_term() {
        skip_blanks();
        if (peek() == '(') {
            if (m_depth == kMaxFilterDepth)
                return fail("parentheses nested more than " + std::to_string(kMaxFilterDepth) + " deep");
            ++m_at;
            ++m_depth;
            auto inner = parse_or();
            --m_depth;
            if (!inner) return inner;
            skip_blanks();
            if (peek() != ')') return fail("missing closing parenthesis");
            ++m_at;
            return inner;
        }
        return parse_clause();
    }

    Result<Filter> parse_clause() {
        auto node = std::make_shared<FilterNode>();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != ':' && !std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        node->field = std::string(m_text.substr(start, m_at - start));
        skip_blanks();
        if (node->field.empty() || peek() != ':') return fail("expected a field name and ':'");
        ++m_at;
        node->op = read_operator();
        skip_blanks();
        auto values = peek() == '[' ? read_list(*node) : read_single();
        if (!values) return values.error();
        node->values = std::move(values.value());
        if (node->values.empty()) return fail("empty value list");
        return Filter(node);
    }

    FilterOp read_operator() {
        static constexpr std::pair<std::string_view, FilterOp> kOps[] = {
            {"!=", FilterOp::NotEqual}, {">=", FilterOp::GreaterEqual}, {"<=", FilterOp::LessEqual},
            {"=", FilterOp::Equal},     {">", FilterOp::Greater},       {"<", FilterOp::Less}};
        for (const auto& [text, op] : kOps) {
            if (m_text.substr(m_at, text.size()) == text) {
                m_at += text.size();
                return op;
            }
        }
        return FilterOp::Match;
    }

    Result<std::vector<std::string>> read_single() {
        auto value = read_value("&|)");
        if (!value) return value.error();
        return std::vector<std::string>{value.value()};
    }

    Result<std::vector<std::string>> read_list(FilterNode& node) {
        ++m_at;  // '['
        std::vector<std::string> values;
        while (true) {
            skip_blanks();
            auto value = read_value(",]");
            if (!value) return value.error();
            const std::size_t dots = value.value().find("..");
            if (dots != std::string::npos && node.op == FilterOp::Match) {
                node.op = FilterOp::Range;
                values.push_back(value.value().substr(0, dots));
                values.push_back(value.value().substr(dots + 2));
            } else {
                values.push_back(value.value());
            }
            skip_blanks();
            if (peek() == ',') {
                ++m_at;
                continue;
            }
            if (peek() == ']') {
                ++m_at;
                return values;
            }
            return fail("unclosed value list").error();
        }
    }

    // A back-quoted value, or text up to one of `stops` with trailing blanks removed.
    Result<std::string> read_value(std::string_view stops) {
        skip_blanks();
        if (peek() == '`') {
            const std::size_t end = m_text.find('`', m_at + 1);
            if (end == std::string_view::npos) return fail("unclosed back quote").error();
            std::string value(m_text.substr(m_at + 1, end - m_at - 1));
            m_at = end + 1;
            return value;
        }
        const std::size_t start = m_at;
        while (m_at < m_text.size() && stops.find(m_text[m_at]) == std::string_view::npos) ++m_at;
        std::string_view value = m_text.substr(start, m_at - start);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
        if (value.empty()) return fail("missing value").error();
        return std::string(value);
    }

    Result<Filter> fail(std::string_view what) const {
        return make_error("Could not parse the filter query: " + std::string(what) + " at position " +
                          std::to_string(m_at));
    }
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void skip_blanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
};

bool equals(const json& value, const std::string& wanted) {
    if (value.is_string()) return value.get<std::string>() == wanted;
    if (value.is_boolean()) return (value.get<bool>() ? "true" : "false") == wanted;
    if (value.is_number()) {
        const auto number = filter_number(wanted);
        return number && value.get<double>() == *number;
    }
    return false;
}

// The plain ":" operator matches a string field on a whole word, case-insensitively.
bool word_match(const json& value, const std::string& wanted) {
    if (!value.is_string()) return equals(value, wanted);
    return matches_word(value.get<std::string>(), wanted);
}

bool compare(const json& value, FilterOp op, const std::string& wanted) {
    if (!value.is_number()) return false;
    const auto number = filter_number(wanted);
    if (!number) return false;
    const double have = value.get<double>();
    switch (op) {
        case FilterOp::Greater: return have > *number;
        case FilterOp::GreaterEqual: return have >= *number;
        case FilterOp::Less: return have < *number;
        case FilterOp::LessEqual: return have <= *number;
        default: return false;
    }
}

bool value_matches(const json& value, const FilterNode& clause) {
    switch (clause.op) {
        case FilterOp::Equal:
        case FilterOp::NotEqual:
            return std::any_of(clause.values.begin(), clause.values.end(),
                               [&](const auto& v) { return equals(value, v); });
        case FilterOp::Match:
            return std::any_of(clause.values.begin(), clause.values.end(),
                               [&](const auto& v) { return word_match(value, v); });
        case FilterOp::Range:
            for (std::size_t i = 0; i + 1 < clause.values.size(); i += 2) {
                if (compare(value, FilterOp::GreaterEqual, clause.values[i]) &&
                    compare(value, FilterOp::LessEqual, clause.values[i + 1])) {
                    return true;
                }
            }
            return false;
        default:
            return std::any_of(clause.values.begin(), clause.values.end(),
                               [&](const auto& v) { return compare(value, clause.op, v); });
    }
}

bool clause_matches(const FilterNode& clause, const json& document) {
    std::vector<const json*> found;
    values_at_path(document, clause.field, found);
    const bool any = std::any_of(found.begin(), found.end(), [&](const json* v) { return value_matches(*v, clause); });
    return clause.op == FilterOp::NotEqual ? !any : any;
}

}  // namespace

std::optional<double> filter_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool matches_word(std::string_view text, std::string_view wanted) {
    const std::string lower = to_lower(text);
    const std::string word = to_lower(wanted);
    if (lower == word) return true;
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
        const bool start_ok = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
        const std::size_t end = at + word.size();
        const bool end_ok = end == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[end]));
        if (start_ok && end_ok) return true;
    }
    return false;
}

Result<Filter> parse_filter(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    if (blank) return Filter{};
    if (text.size() > kMaxFilterLength) {
        return make_error("Could not parse the filter query: longer than " + std::to_string(kMaxFilterLength) +
                          " characters");
    }
    return Parser(text).parse_all();
}

Filter filter_and(Filter left, Filter right) {
    if (!left) return right;
    if (!right) return left;
    auto node = std::make_shared<FilterNode>();
    node->kind = FilterNode::Kind::And;
    node->children = {std::move(left), std::move(right)};
    return node;
}

bool filter_matches(const FilterNode* filter, const json& document) {
    if (!filter) return true;
    switch (filter->kind) {
        case FilterNode::Kind::And:
            return std::all_of(filter->children.begin(), filter->children.end(),
                               [&](const Filter& child) { return filter_matches(child.get(), document); });
        case FilterNode::Kind::Or:
            return std::any_of(filter->children.begin(), filter->children.end(),
                               [&](const Filter& child) { return filter_matches(child.get(), document); });
        case FilterNode::Kind::Clause: return clause_matches(*filter, document);
    }
    return false;
}

void values_at_path(const json& document, std::string_view path, std::vector<const json*>& out) {
    if (document.is_array()) {
        for (const auto& element : document) values_at_path(element, path, out);
        return;
    }
    if (path.empty()) {
        out.push_back(&document);
        return;
    }
    if (!document.is_object()) return;
    const std::size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    const auto child = document.find(key);
    if (child == document.end()) return;
    values_at_path(*child, dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1), out);
}

}  // namespace ostrelle::service
