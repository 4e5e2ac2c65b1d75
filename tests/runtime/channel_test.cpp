/*
 * Checks a channel with many senders and receivers through its handles: the order of items,
 * closing from either end, waking a blocked receiver and freeing what was never received. Copies
 * of a handle count as further senders or receivers, so a side closes only when its last handle is
 * destroyed. The tests bring that about by moving a handle into a short scope. Losing all
 * receivers makes sending fail at once, whereas losing all senders lets the queue drain first.
 */
#include "channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ostrelle::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderOfSending) {
    auto [tx, rx] = channel<int>();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i).ok());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.recv().value(), i);
    // try_recv is used because the sender is still alive, and recv would wait here for good.
    EXPECT_EQ(rx.try_recv().error().message, kChannelEmpty);
}

TEST(Channel, SendAndOfferFailOnceEveryReceiverIsGone) {
    auto [tx, rx] = channel<std::string>();
    // Copied before the first receiver goes, so the channel stays open until this one is gone too.
    auto second = rx;
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.offer("still one receiver").ok());
    { auto gone = std::move(second); }
    const auto sent = tx.send("nobody");
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message, kSendOnClosedChannel);
    EXPECT_FALSE(tx.offer("nobody").ok());
}

TEST(Channel, ReceiveDrainsQueueAfterLastSenderThenFails) {
    auto [tx, rx] = channel<int>();
    auto copy = tx;
    ASSERT_TRUE(tx.send(1).ok());
    ASSERT_TRUE(copy.send(2).ok());
    { auto gone = std::move(tx); }
    ASSERT_TRUE(copy.send(3).ok());  // a copy keeps the channel open
    { auto gone = std::move(copy); }
    EXPECT_EQ(rx.recv().value(), 1);
    EXPECT_EQ(rx.recv().value(), 2);
    EXPECT_EQ(rx.recv().value(), 3);
    // Only the fourth receive fails: closing does not discard the three queued items.
    const auto closed = rx.recv();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().message, kReceiveOnClosedChannel);
}

TEST(Channel, BlockedReceiveWakesForItemAndForLastSenderLeaving) {
    auto [tx, rx] = channel<int>();
    // `[rx = rx]` rather than `[rx]`: clang 14, which clang-tidy uses, cannot capture a structured binding.
    auto first = std::async(std::launch::async, [rx = rx] { return rx.recv(); });
    // Gives the task time to block inside recv. If it starts later, the checks still hold but the
    // wake-up is not exercised.
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(first.wait_for(0ms), std::future_status::timeout) << "recv returned on an empty open channel";
    ASSERT_TRUE(tx.send(7).ok());
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.get().value(), 7);

    auto second = std::async(std::launch::async, [rx = rx] { return rx.recv(); });
    std::this_thread::sleep_for(20ms);
    { auto gone = std::move(tx); }
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready) << "recv did not notice the senders leaving";
    EXPECT_FALSE(second.get().ok());
}

// Four producers and three consumers: every item arrives exactly once, and each
// consumer sees each producer's items in the order they were sent.
TEST(Channel, ManyProducersAndConsumersLoseAndReorderNothing) {
    // An item is its producer times 20,000 plus its index, so 45,003 is item 5003 of producer 2
    // and dividing by kPerProducer gives the producer back.
    constexpr int kProducers = 4, kConsumers = 3, kPerProducer = 20'000;
    auto [tx, rx] = channel<int>();
    std::vector<std::future<std::vector<int>>> consumers;
    for (int c = 0; c < kConsumers; ++c)
        consumers.push_back(std::async(std::launch::async, [rx = rx] {
            std::vector<int> got;
            // Ends when recv fails, which needs an empty queue and no sender left. That is why the
            // test drops its own tx after the producers have taken their copies.
            for (auto item = rx.recv(); item; item = rx.recv()) got.push_back(item.value());
            return got;
        }));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([sender = tx, p] {
            for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.offer(p * kPerProducer + i).ok());
        });
    { auto gone = std::move(tx); }
    for (auto& producer : producers) producer.join();

    std::vector<int> seen(kProducers * kPerProducer, 0);
    for (auto& consumer : consumers) {
        ASSERT_EQ(consumer.wait_for(60s), std::future_status::ready);
        // Kept per consumer, since order holds only within what one consumer received. Starting at
        // -1 lets item 0 pass the comparison.
        std::vector<int> last(kProducers, -1);
        for (int item : consumer.get()) {
            ++seen[static_cast<std::size_t>(item)];
            EXPECT_GT(item, last[item / kPerProducer]) << "out of order";
            last[item / kPerProducer] = item;
        }
    }
    // A count of 0 means a lost item and 2 a duplicate.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "item " << i;
}

TEST(Channel, QueuedItemsAreFreedWithTheLastHandle) {
    auto counter = std::make_shared<int>(0);
    {
        auto [tx, rx] = channel<std::shared_ptr<int>>();
        ASSERT_TRUE(tx.send(counter).ok());
        ASSERT_TRUE(tx.send(counter).ok());
        // The local pointer and the two queued copies make three; nothing is received, so only
        // destroying the channel can bring the count back to one.
        EXPECT_EQ(counter.use_count(), 3);
    }
    EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
}  // namespace ostrelle::runtime
