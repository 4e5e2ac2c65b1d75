// A mutex that owns its value and remembers when a holder left by an exception
// (a "poisoned" lock), like a lock whose holder crashed mid-update.
//
// lock() always succeeds: a poisoned lock is taken over and the guard says so, so a
// caller decides whether the value can still be used. Thread contract: any thread.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace ostrelle::runtime {

template <typename T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr)),
              m_lock(std::move(other.m_lock)),
              m_exceptions_at_lock(other.m_exceptions_at_lock),
              m_was_poisoned(other.m_was_poisoned) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (m_owner != nullptr && std::uncaught_exceptions() > m_exceptions_at_lock)
                m_owner->m_poisoned.store(true, std::memory_order_release);
        }

        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }
        // True when a previous holder left by an exception.
        bool was_poisoned() const { return m_was_poisoned; }

    private:
        friend class PoisonableMutex;
        explicit Guard(PoisonableMutex& owner)
            : m_owner(&owner),
              m_lock(owner.m_mutex),
              m_exceptions_at_lock(std::uncaught_exceptions()),
              m_was_poisoned(owner.m_poisoned.load(std::memory_order_acquire)) {}

        PoisonableMutex* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_at_lock;
        bool m_was_poisoned;
    };

    explicit PoisonableMutex(T value) : m_value(std::move(value)) {}

    Guard lock() { return Guard(*this); }
    bool is_poisoned() const { return m_poisoned.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned{false};
    T m_value;  // Guarded by m_mutex.
};

}  // namespace ostrelle::runtime
