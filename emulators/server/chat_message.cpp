#include "chat_message.h"

namespace ostrelle::service {

std::string text_of(const nlohmann::json& content) {
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
        for (const auto& part : content) {
            if (part.is_object() && part.value("type", "") == "text") text += part.value("text", "");
        }
    }
    return text;
}

}  // namespace ostrelle::service
