#include "http_common.h"

#include <algorithm>

namespace ostrelle::service {

namespace {

bool loopback_origin(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (origin.substr(0, scheme.size()) != scheme) continue;
        std::string_view host = origin.substr(scheme.size());
        host = host.substr(0, host.find(':'));
        return host == "localhost" || host == "127.0.0.1";
    }
    return false;
}

}  // namespace

bool origin_allowed(const CorsPolicy& policy, std::string_view origin) {
    if (loopback_origin(origin)) return true;
    return std::find(policy.app_origins.begin(), policy.app_origins.end(), origin) != policy.app_origins.end();
}

void install_cors(httplib::Server& server, CorsPolicy policy) {
    server.set_post_routing_handler([policy](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        if (origin.empty() || !origin_allowed(policy, origin)) return;
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
        if (!policy.exposed_headers.empty()) res.set_header("Access-Control-Expose-Headers", policy.exposed_headers);
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", policy.allowed_methods);
            res.set_header("Access-Control-Allow-Headers", policy.allowed_headers);
            res.set_header("Access-Control-Max-Age", "3600");
        }
    });
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

bool bind_loopback(httplib::Server& server, int port) { return server.bind_to_port("127.0.0.1", port); }

}  // namespace ostrelle::service
