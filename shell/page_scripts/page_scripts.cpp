#include "page_scripts/page_scripts.h"

namespace ostrelle::shell {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string bridge_script(std::string_view token, std::string_view window_label,
                          const std::vector<std::string>& local_origins) {
    std::string script(kBridgeScript);
    std::string origins = "[";
    for (const auto& origin : local_origins) {
        if (origins.size() > 1) origins += ",";
        origins += "\"" + origin + "\"";
    }
    origins += "]";
    replace_all(script, "%LOCAL_ORIGINS%", origins);
    // All values are ours (hex digits, the configured label and origins), so plain substitution is safe.
    replace_all(script, "%TOKEN%", token);
    replace_all(script, "%WINDOW_LABEL%", window_label);
    return script;
}

}  // namespace ostrelle::shell
