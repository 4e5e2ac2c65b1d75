#include "tap/values.h"

namespace ostrelle::tap {

Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

void Dictionary::set(std::string key, Value value) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

const Value* Dictionary::find(std::string_view key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

const Array* Value::as_array() const {
    auto* held = std::get_if<std::shared_ptr<const Array>>(&m_value);
    return held ? held->get() : nullptr;
}

const Dictionary* Value::as_dictionary() const {
    auto* held = std::get_if<std::shared_ptr<const Dictionary>>(&m_value);
    return held ? held->get() : nullptr;
}

std::string Value::debug() const {
    if (auto* boolean = as_bool()) return *boolean ? "true" : "false";
    if (auto* text = as_string()) return "\"" + *text + "\"";
    if (auto* dictionary = as_dictionary()) return tap::debug(*dictionary);
    std::string out = "[";
    const Array& array = *as_array();
    for (std::size_t i = 0; i < array.size(); ++i) out += (i ? ", " : "") + array[i].debug();
    return out + "]";
}

std::string debug(const Dictionary& dictionary) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : dictionary.entries()) {
        out += (first ? "\"" : ", \"") + key + "\": " + value.debug();
        first = false;
    }
    return out + "}";
}

}  // namespace ostrelle::tap
