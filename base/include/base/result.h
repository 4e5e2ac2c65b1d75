// A value or an error message, returned across every module boundary instead of throwing, and
// TRY, which hands a failure on to the caller.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ostrelle {

struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    const Error& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

namespace detail {

template <typename T>
T take_value(Result<T>&& result) {
    return std::move(result).value();
}
inline void take_value(Result<void>&&) {}

}  // namespace detail

}  // namespace ostrelle

// TRY(expression): evaluates a Result; a failure returns its error from the enclosing function
// (which returns some Result), a success yields the value (nothing for Result<void>):
//     auto device = TRY(find_input_device(name));
// A GNU statement expression, which g++ and clang both have; __extension__ keeps -Wpedantic quiet.
#define TRY(expression)                                         \
    __extension__({                                             \
        auto try_result_ = (expression);                        \
        if (!try_result_) return try_result_.error();           \
        ::ostrelle::detail::take_value(std::move(try_result_)); \
    })
