// Conversations of the conversational search: follow-ups continue their own conversation only.
#include <gtest/gtest.h>

#include "search_conversation.h"

namespace ostrelle::service {
namespace {

constexpr std::int64_t kTurnTime = 1'700'000'000;

TEST(ConversationStore, AFollowUpCarriesTheIdAndSeesEarlierTurns) {
    ConversationStore store;
    auto first = store.add_turn("", "org1", {"release plan?", "Found 1"}, kTurnTime);
    ASSERT_TRUE(first);
    const std::string id = (*first)["id"];
    EXPECT_EQ(id.size(), 36u);
    auto second = store.add_turn(id, "org1", {"and the budget?", "Found 2"}, kTurnTime + 5);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["id"], id);
    EXPECT_EQ((*second)["conversation"], nlohmann::json::parse(R"([{"user":"release plan?"},{"assistant":"Found 1"},
                                        {"user":"and the budget?"},{"assistant":"Found 2"}])"));
    EXPECT_EQ((*second)["last_updated"], kTurnTime + 5);
}

TEST(ConversationStore, RefusesUnknownForeignAndExpiredConversations) {
    ConversationStore store;
    const std::string id = (*store.add_turn("", "org1", {"q", "a"}, kTurnTime))["id"];
    EXPECT_FALSE(store.add_turn(id, "org2", {"q", "a"}, kTurnTime)) << "another key scope";
    EXPECT_FALSE(store.add_turn("made-up", "org1", {"q", "a"}, kTurnTime));
    EXPECT_FALSE(store.add_turn(id, "org1", {"q", "a"}, kTurnTime + ConversationStore::kTtlSeconds)) << "expired";
}

TEST(ConversationStore, KeepsABoundedNumberOfConversations) {
    ConversationStore store;
    const std::string oldest = (*store.add_turn("", "s", {"q", "a"}, kTurnTime))["id"];
    for (std::size_t i = 1; i < ConversationStore::kMaxConversations + 5; ++i) {
        ASSERT_TRUE(store.add_turn("", "s", {"q", "a"}, kTurnTime + static_cast<std::int64_t>(i)));
    }
    EXPECT_FALSE(store.add_turn(oldest, "s", {"q", "a"}, kTurnTime + 2000)) << "the least recently used went first";
}

}  // namespace
}  // namespace ostrelle::service
