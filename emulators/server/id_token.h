// Checks the Firebase ID tokens that callers send as "Authorization: Firebase <token>" or "Bearer <token>".
// The Auth emulator signs nothing, so a token is accepted when its claims fit this project and, where the
// emulator runs, the emulator itself still knows the account (accounts:lookup).
// Any thread; `IdTokenVerifier` holds only immutable settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle::service {

struct Caller {
    std::string uid;
};

// The token part of an Authorization header value, or empty.
std::string bearer_token(std::string_view authorization);

// Claims check alone: issuer "https://securetoken.google.com/<project>", audience the project,
// a subject, and an expiry after `now_seconds`.
Result<Caller> check_token_claims(std::string_view token, std::string_view project_id, std::int64_t now_seconds);

class IdTokenVerifier {
public:
    IdTokenVerifier(std::string project_id, int auth_port)
        : m_project_id(std::move(project_id)), m_auth_port(auth_port) {}
    Result<Caller> verify(std::string_view authorization) const;

private:
    Result<void> confirm_with_emulator(std::string_view token, const Caller& caller) const;
    std::string m_project_id;
    int m_auth_port;
};

}  // namespace ostrelle::service
