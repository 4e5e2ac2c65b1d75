/*
 * Splices deployment constants into JSON text for two plugins and hands out views of the
 * deployment's origin lists. Each JSON string is built on the first call and then kept, so the
 * returned views stay valid.
 */
#include "config/config.h"

#include <string>

#include "config/deployment.h"
#include "config/page_origins.h"

namespace ostrelle::config {

std::string_view updater_settings_json() {
    // The values go in unescaped, so neither constant may hold a quote or a backslash.
    static const std::string json = std::string(R"({"endpoints":[")") + deployment::kUpdateEndpoint +
                                    R"("],"pubkey":")" + deployment::kUpdaterPubkey + R"("})";
    return json;
}

std::span<const std::string_view> connect_origins() { return deployment::kConnectOrigins; }

std::span<const std::string_view> script_origins() { return deployment::kScriptOrigins; }

std::string_view deep_link_settings_json() {
    static const std::string json =
        std::string(R"({"desktop":{"schemes":[")") + std::string(kDeepLinkScheme) + R"("]}})";
    return json;
}

}  // namespace ostrelle::config
