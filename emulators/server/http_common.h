// Helpers every endpoint shares: CORS for the desktop app's and loopback pages' origins, and JSON replies.
// Functions only; any server thread.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::service {

struct CorsPolicy {
    std::vector<std::string> app_origins;  // the desktop shell's own origins, exactly
    std::string allowed_headers;           // answered to preflights
    std::string exposed_headers;           // readable by pages
    std::string allowed_methods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
};

// Loopback pages (http://localhost:*, http://127.0.0.1:*) and the app origins are allowed.
bool origin_allowed(const CorsPolicy& policy, std::string_view origin);

// Answers every OPTIONS preflight and adds the CORS headers to every reply of `server`.
void install_cors(httplib::Server& server, const CorsPolicy& policy);

void reply_json(httplib::Response& res, int status, const nlohmann::json& body);

// The wall clock in whole seconds since the epoch, as replies' "created" fields carry it.
std::int64_t unix_seconds();

// Request bodies, judged on the headers before any byte of the body is read. cpp-httplib 0.11 gathers
// a chunked body whole whatever its payload limit, and takes the bytes of a body it did not read for
// the next request line, which it gathers without limit too. So a body must declare its length, and
// a server that refuses bodies unread serves one request per connection (`one_request_per_connection`).
enum class BodyHeaders { Fine, NoLength, BadLength, TooLarge };
BodyHeaders judge_body_headers(const httplib::Request& req, std::uint64_t max_bytes);
// The status that answers a verdict other than Fine: 411, 400 or 413.
int body_refusal_status(BodyHeaders verdict);
void one_request_per_connection(httplib::Server& server);

// Binds to 127.0.0.1 only; fails the start when the port is taken.
bool bind_loopback(httplib::Server& server, int port);

}  // namespace ostrelle::service
