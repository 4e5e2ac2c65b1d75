// Search keys. A scoped key is Base64 of: Base64(HMAC-SHA256(parent key, parameters JSON)), the parent
// key's first four characters, then the parameters JSON. The parameters' "filter_by" is added to every
// query made with the key and "expires_at" (Unix seconds) ends it. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ostrelle::service {

std::string make_scoped_key(std::string_view parent_key, const nlohmann::json& parameters);

enum class KeyAccess { Admin, Search };

struct KeyGrant {
    KeyAccess access = KeyAccess::Search;
    nlohmann::json embedded = nlohmann::json::object();  // parameters a scoped key carries
};

// A scoped key whose parameters name a "collection" searches that collection only; other keys any.
bool key_admits_collection(const KeyGrant& grant, std::string_view collection);

// Admin key: everything. Parent key: search without restrictions. Scoped key: search under its parameters,
// refused once `now_seconds` has passed its expires_at.
Result<KeyGrant> check_search_key(std::string_view key, std::string_view parent_key, std::string_view admin_key,
                                  std::int64_t now_seconds);

}  // namespace ostrelle::service
