// An unbounded multi-producer, multi-consumer channel.
//
// Thread contract: Sender and Receiver are values; each copy may be used from one thread
// at a time, and any number of copies may be used concurrently. send() and offer() never
// wait and take no lock, so the audio IO thread may call them: an item goes onto a
// lock-free intake list and one futex word is bumped to wake a sleeping receiver.
// Receivers serialise among themselves on a mutex and move the intake into a FIFO.
//
// Disconnection: once every Receiver is gone, send() and offer() fail. Once every
// Sender is gone, recv() still delivers what is queued and then fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/result.h"

namespace ostrelle::runtime {

inline constexpr const char* kSendOnClosedChannel = "sending on a closed channel";
inline constexpr const char* kReceiveOnClosedChannel = "receiving on a closed channel";
inline constexpr const char* kChannelEmpty = "receiving on an empty channel";

namespace detail {

template <typename T>
class ChannelState {
public:
    ~ChannelState() { free_list(m_intake.exchange(nullptr, std::memory_order_acquire)); }

    // Any thread; lock-free.
    bool push(T item) {
        if (m_receivers.load(std::memory_order_acquire) == 0) return false;
        auto* node = new Node{std::move(item), m_intake.load(std::memory_order_relaxed)};
        while (
            !m_intake.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
        }
        m_events.fetch_add(1, std::memory_order_release);
        m_events.notify_one();
        return true;
    }

    // Any receiver thread; blocks while the channel is empty and has senders.
    std::optional<T> pop(bool wait) {
        for (;;) {
            const std::uint32_t seen = m_events.load(std::memory_order_acquire);
            const bool senders_left = m_senders.load(std::memory_order_acquire) > 0;
            if (auto item = pop_queued()) return item;
            if (!senders_left || !wait) return std::nullopt;
            m_events.wait(seen, std::memory_order_acquire);
        }
    }

    void add_sender() { m_senders.fetch_add(1, std::memory_order_relaxed); }
    void drop_sender() {
        if (m_senders.fetch_sub(1, std::memory_order_acq_rel) == 1) wake_all();
    }
    void add_receiver() { m_receivers.fetch_add(1, std::memory_order_relaxed); }
    void drop_receiver() { m_receivers.fetch_sub(1, std::memory_order_acq_rel); }

private:
    struct Node {
        T item;
        Node* next;
    };

    void wake_all() {
        m_events.fetch_add(1, std::memory_order_release);
        m_events.notify_all();
    }

    std::optional<T> pop_queued() {
        std::lock_guard lock(m_receive_mutex);
        if (m_ready.empty()) drain_intake();
        if (m_ready.empty()) return std::nullopt;
        std::optional<T> item(std::move(m_ready.front()));
        m_ready.pop_front();
        return item;
    }

    // The intake is a stack (newest first); reversing it keeps the order of sending.
    // Guarded by m_receive_mutex.
    void drain_intake() {
        Node* newest = m_intake.exchange(nullptr, std::memory_order_acquire);
        Node* oldest = nullptr;
        while (newest != nullptr) {
            Node* next = newest->next;
            newest->next = oldest;
            oldest = newest;
            newest = next;
        }
        while (oldest != nullptr) {
            m_ready.push_back(std::move(oldest->item));
            delete std::exchange(oldest, oldest->next);
        }
    }

    static void free_list(Node* node) {
        while (node != nullptr) delete std::exchange(node, node->next);
    }

    std::atomic<Node*> m_intake{nullptr};
    std::atomic<std::uint32_t> m_events{0};
    std::atomic<std::size_t> m_senders{0};
    std::atomic<std::size_t> m_receivers{0};
    std::mutex m_receive_mutex;
    std::deque<T> m_ready;  // Guarded by m_receive_mutex.
};

enum class Side { sender, receiver };

// One counted end of a channel: copies count as further senders or receivers, a
// moved-from end counts as none.
template <typename T, Side kSide>
class Endpoint {
public:
    explicit Endpoint(std::shared_ptr<ChannelState<T>> state) : m_state(std::move(state)) {
        if constexpr (kSide == Side::sender) m_state->add_sender();
        else m_state->add_receiver();
    }
    Endpoint(const Endpoint& other) : Endpoint(other.m_state) {}
    Endpoint(Endpoint&& other) noexcept = default;
    Endpoint& operator=(Endpoint other) noexcept {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~Endpoint() {
        if (!m_state) return;
        if constexpr (kSide == Side::sender) m_state->drop_sender();
        else m_state->drop_receiver();
    }

protected:
    std::shared_ptr<ChannelState<T>> m_state;
};

}  // namespace detail

template <typename T>
class Sender : public detail::Endpoint<T, detail::Side::sender> {
public:
    using detail::Endpoint<T, detail::Side::sender>::Endpoint;

    // Never waits: the channel has no bound. Fails once every receiver is gone.
    Result<void> send(T item) const {
        if (!this->m_state || !this->m_state->push(std::move(item))) return make_error(kSendOnClosedChannel);
        return {};
    }

    // The hand-off for real-time threads: takes no lock and never waits; a refused item
    // (no receiver left) is dropped by the caller.
    Result<void> offer(T item) const { return send(std::move(item)); }
};

template <typename T>
class Receiver : public detail::Endpoint<T, detail::Side::receiver> {
public:
    using detail::Endpoint<T, detail::Side::receiver>::Endpoint;

    // Blocks until an item arrives; fails once the channel is empty and has no sender left.
    Result<T> recv() const { return take(true); }

    // Never waits; fails when nothing is queued right now (closed or not).
    Result<T> try_recv() const { return take(false); }

private:
    Result<T> take(bool wait) const {
        if (!this->m_state) return make_error(kReceiveOnClosedChannel);
        if (auto item = this->m_state->pop(wait)) return std::move(*item);
        return make_error(wait ? kReceiveOnClosedChannel : kChannelEmpty);
    }
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ostrelle::runtime
