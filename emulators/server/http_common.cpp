#include "http_common.h"

#include <algorithm>
#include <charconv>
#include <chrono>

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

void install_cors(httplib::Server& server, const CorsPolicy& policy) {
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

std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

BodyHeaders judge_body_headers(const httplib::Request& req, std::uint64_t max_bytes) {
    if (req.has_header("Transfer-Encoding")) return BodyHeaders::NoLength;
    if (!req.has_header("Content-Length")) return BodyHeaders::Fine;
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return BodyHeaders::BadLength;
    return length > max_bytes ? BodyHeaders::TooLarge : BodyHeaders::Fine;
}

int body_refusal_status(BodyHeaders verdict) {
    switch (verdict) {
        case BodyHeaders::NoLength: return 411;
        case BodyHeaders::BadLength: return 400;
        default: return 413;
    }
}

// The library closes a connection only when its request count is used up; loopback connections are cheap.
void one_request_per_connection(httplib::Server& server) { server.set_keep_alive_max_count(1); }

bool bind_loopback(httplib::Server& server, int port) { return server.bind_to_port("127.0.0.1", port); }

}  // namespace ostrelle::service
