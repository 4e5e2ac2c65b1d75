// Conversations of the conversational search: each reply's question and answer, kept under a
// conversation id so that a follow-up naming the id continues it. A conversation belongs to the key
// scope that began it (the key's embedded filter); another scope cannot read or extend it.
// Any thread: every public method takes `m_mutex`.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostrelle::service {

struct ConversationTurn {
    std::string question;
    std::string answer;
};

class ConversationStore {
public:
    static constexpr std::int64_t kTtlSeconds = 86400;
    static constexpr std::size_t kMaxConversations = 1000;

    // Appends a turn and returns the conversation's `conversation_history` record. With an empty id a
    // new conversation starts; an id that is unknown, expired or of another scope gives nothing.
    std::optional<nlohmann::json> add_turn(const std::string& id, const std::string& scope, ConversationTurn turn,
                                           std::int64_t now_seconds);

private:
    struct Conversation {
        std::string scope;
        std::vector<ConversationTurn> turns;
        std::int64_t last_updated = 0;
    };
    void drop_expired(std::int64_t now_seconds);  // caller holds m_mutex

    std::mutex m_mutex;
    std::map<std::string, Conversation> m_conversations;  // guarded by m_mutex
};

}  // namespace ostrelle::service
