#include "id_token.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "codec.h"
#include "json_reader.h"

namespace ostrelle::service {

std::string bearer_token(std::string_view authorization) {
    for (std::string_view scheme : {"Firebase ", "Bearer "}) {
        if (authorization.substr(0, scheme.size()) == scheme) return std::string(authorization.substr(scheme.size()));
    }
    return {};
}

Result<Caller> check_token_claims(std::string_view token, std::string_view project_id, std::int64_t now_seconds) {
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos) return make_error("ID token is not a JWT");
    const auto payload = base64_decode(token.substr(first + 1, second - first - 1));
    if (!payload) return make_error("ID token payload is not Base64");
    const auto read = read_json(*payload, "ID token payload");
    if (!read) return read.error();
    const nlohmann::json& claims = read.value();
    if (!claims.is_object()) return make_error("ID token payload is not a JSON object");
    const std::string issuer = "https://securetoken.google.com/" + std::string(project_id);
    if (claims.value("iss", "") != issuer) return make_error("ID token has the wrong issuer");
    if (claims.value("aud", "") != project_id) return make_error("ID token has the wrong audience");
    const auto expiry = claims.find("exp");
    if (expiry == claims.end() || !expiry->is_number() || expiry->get<std::int64_t>() <= now_seconds) {
        return make_error("ID token has expired");
    }
    const std::string uid = claims.value("sub", "");
    if (uid.empty() || uid.size() > 128) return make_error("ID token has no subject");
    return Caller{uid};
}

Result<Caller> IdTokenVerifier::verify(std::string_view authorization) const {
    const std::string token = bearer_token(authorization);
    if (token.empty()) return make_error("No ID token");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    auto caller = check_token_claims(token, m_project_id, now.count());
    if (!caller) return caller;
    if (m_auth_port == 0) return caller;
    if (auto confirmed = confirm_with_emulator(token, caller.value()); !confirmed) return confirmed.error();
    return caller;
}

Result<void> IdTokenVerifier::confirm_with_emulator(std::string_view token, const Caller& caller) const {
    httplib::Client client("127.0.0.1", m_auth_port);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    const nlohmann::json body = {{"idToken", token}};
    // The emulator accepts any API key; the path is the identity toolkit's own.
    auto reply =
        client.Post("/identitytoolkit.googleapis.com/v1/accounts:lookup?key=emulator", body.dump(), "application/json");
    if (!reply) return make_error("Auth emulator is not reachable");
    if (reply->status != 200) return make_error("Auth emulator refused the ID token");
    const auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("users") || parsed["users"].empty() ||
        parsed["users"][0].value("localId", "") != caller.uid) {
        return make_error("Auth emulator does not know the account");
    }
    return {};
}

}  // namespace ostrelle::service
