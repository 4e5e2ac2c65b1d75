#include "scoped_key.h"

#include "codec.h"
#include "json_reader.h"

namespace ostrelle::service {

namespace {
constexpr std::size_t kDigestLength = 44;  // Base64 of a 32-byte HMAC
constexpr std::size_t kPrefixLength = 4;
}  // namespace

std::string make_scoped_key(std::string_view parent_key, const nlohmann::json& parameters) {
    const std::string text = parameters.dump();
    const std::string digest = base64_encode(hmac_sha256(parent_key, text));
    return base64_encode(digest + std::string(parent_key.substr(0, kPrefixLength)) + text);
}

bool key_admits_collection(const KeyGrant& grant, std::string_view collection) {
    const auto bound = grant.embedded.find("collection");
    return bound == grant.embedded.end() || (bound->is_string() && bound->get<std::string>() == collection);
}

Result<KeyGrant> check_search_key(std::string_view key, std::string_view parent_key, std::string_view admin_key,
                                  std::int64_t now_seconds) {
    if (key.empty()) return make_error("Forbidden - a valid `x-typesense-api-key` header must be sent.");
    if (equal_secret(key, admin_key)) return KeyGrant{KeyAccess::Admin, nlohmann::json::object()};
    if (equal_secret(key, parent_key)) return KeyGrant{KeyAccess::Search, nlohmann::json::object()};
    const auto raw = base64_decode(key);
    if (!raw || raw->size() <= kDigestLength + kPrefixLength)
        return make_error("Forbidden - a valid `x-typesense-api-key` header must be sent.");
    const std::string_view view(*raw);
    const std::string_view digest = view.substr(0, kDigestLength);
    const std::string_view prefix = view.substr(kDigestLength, kPrefixLength);
    const std::string_view parameters = view.substr(kDigestLength + kPrefixLength);
    if (!equal_secret(prefix, parent_key.substr(0, kPrefixLength)) ||
        !equal_secret(digest, base64_encode(hmac_sha256(parent_key, parameters)))) {
        return make_error("Forbidden - a valid `x-typesense-api-key` header must be sent.");
    }
    auto read = read_json(parameters, "The key's embedded parameters");
    if (!read) return make_error("Forbidden - " + read.error().message + ".");
    nlohmann::json embedded = std::move(read.value());
    if (!embedded.is_object()) return make_error("Forbidden - the key's embedded parameters are not an object.");
    const auto expiry = embedded.find("expires_at");
    if (expiry != embedded.end() && (!expiry->is_number() || expiry->get<std::int64_t>() <= now_seconds)) {
        return make_error("Forbidden - the search key has expired.");
    }
    return KeyGrant{KeyAccess::Search, std::move(embedded)};
}

}  // namespace ostrelle::service
