#include "search_conversation.h"

#include <algorithm>

#include "codec.h"

namespace ostrelle::service {

void ConversationStore::drop_expired(std::int64_t now_seconds) {
    std::erase_if(m_conversations,
                  [&](const auto& entry) { return entry.second.last_updated + kTtlSeconds <= now_seconds; });
    // Still too many: the least recently used go first.
    while (m_conversations.size() >= kMaxConversations) {
        auto oldest = std::min_element(
            m_conversations.begin(), m_conversations.end(),
            [](const auto& a, const auto& b) { return a.second.last_updated < b.second.last_updated; });
        m_conversations.erase(oldest);
    }
}

std::optional<nlohmann::json> ConversationStore::add_turn(const std::string& id, const std::string& scope,
                                                          ConversationTurn turn, std::int64_t now_seconds) {
    std::lock_guard lock(m_mutex);
    drop_expired(now_seconds);
    std::string key = id;
    if (key.empty()) {
        key = random_uuid();
        m_conversations[key] = Conversation{scope, {}, now_seconds};
    }
    const auto found = m_conversations.find(key);
    if (found == m_conversations.end() || found->second.scope != scope) return std::nullopt;
    Conversation& conversation = found->second;
    conversation.turns.push_back(std::move(turn));
    conversation.last_updated = now_seconds;
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& past : conversation.turns) {
        messages.push_back({{"user", past.question}});
        messages.push_back({{"assistant", past.answer}});
    }
    return nlohmann::json{
        {"conversation", std::move(messages)}, {"id", key}, {"last_updated", now_seconds}, {"ttl", kTtlSeconds}};
}

}  // namespace ostrelle::service
