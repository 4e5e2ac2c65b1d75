// Shared states that commands receive by type. A type is registered at most once: the first
// registration wins and later ones are refused, so a state is never replaced while commands use it.
//
// Any thread. Registration happens in the setup step; lookups come from command tasks.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "base/result.h"

namespace ostrelle::shell {

class StateRegistry {
public:
    // Returns false when a value of this type is already registered; the first one stays.
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(m_mutex);
        return m_states.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }

    template <typename T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // For command injection: a missing state is reported by the command's parameter name.
    template <typename T>
    Result<std::shared_ptr<T>> get(std::string_view parameter, std::string_view command) const {
        if (auto value = try_get<T>()) return value;
        return not_managed(parameter, command);
    }

    static Error not_managed(std::string_view parameter, std::string_view command) {
        return make_error("state not managed for field `" + std::string(parameter) + "` on command `" +
                          std::string(command) + "`. You must register the state before using this command");
    }

private:
    mutable std::mutex m_mutex;  // guards m_states
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace ostrelle::shell
