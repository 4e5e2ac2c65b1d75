#include "config/config.h"

#include <string>

#include "config/deployment.h"

namespace ostrelle::config {

std::string_view updater_settings_json() {
    static const std::string json = std::string(R"({"endpoints":[")") + deployment::kUpdateEndpoint +
                                    R"("],"pubkey":")" + deployment::kUpdaterPubkey + R"("})";
    return json;
}

std::string_view deep_link_settings_json() {
    static const std::string json =
        std::string(R"({"desktop":{"schemes":[")") + std::string(kDeepLinkScheme) + R"("]}})";
    return json;
}

}  // namespace ostrelle::config
