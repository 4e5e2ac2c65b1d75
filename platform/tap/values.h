// The small value types an aggregate-device description is made of: a dictionary whose keys
// keep their order, arrays, texts and booleans. Plain values; copy freely, any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrelle::tap {

class Value;

using Array = std::vector<Value>;

// Keys stay in insertion order, so a description reads back as it was written.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<std::string, Value>> entries);

    void set(std::string key, Value value);
    // Null when the key is missing.
    const Value* find(std::string_view key) const;
    const std::vector<std::pair<std::string, Value>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<std::string, Value>> m_entries;
};

class Value {
public:
    Value(bool boolean) : m_value(boolean) {}
    Value(std::string text) : m_value(std::move(text)) {}
    Value(const char* text) : m_value(std::string(text)) {}
    Value(Array array) : m_value(std::make_shared<Array>(std::move(array))) {}
    Value(Dictionary dictionary) : m_value(std::make_shared<Dictionary>(std::move(dictionary))) {}

    const bool* as_bool() const { return std::get_if<bool>(&m_value); }
    const std::string* as_string() const { return std::get_if<std::string>(&m_value); }
    const Array* as_array() const;
    const Dictionary* as_dictionary() const;

    // A readable rendering for diagnostics: {"key": value, ...}, [..], "text", true.
    std::string debug() const;

private:
    // Nested containers are held by pointer so Value can contain itself; they are never shared
    // mutably (nothing hands out a non-const reference).
    std::variant<bool, std::string, std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>> m_value;
};

std::string debug(const Dictionary& dictionary);

}  // namespace ostrelle::tap
