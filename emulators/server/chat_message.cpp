#include "chat_message.h"

namespace ostrelle::service {

std::string text_of(const nlohmann::json& content) {
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
        // Parts of another shape are skipped rather than thrown at: the endpoints check them, other readers may not.
        for (const auto& part : content) {
            if (!part.is_object()) continue;
            const auto type = part.find("type");
            const auto part_text = part.find("text");
            if (type != part.end() && *type == "text" && part_text != part.end() && part_text->is_string())
                text += part_text->get<std::string>();
        }
    }
    return text;
}

}  // namespace ostrelle::service
