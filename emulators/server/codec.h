// Byte and text helpers the service shares: Base64 (standard and URL-safe), hex, HMAC-SHA256, SHA-256,
// percent-coding, XML escaping, UTF-8 prefixes, trimming and lower case.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelle::service {

std::string base64_encode(std::string_view bytes);
// Accepts the standard and the URL-safe alphabet, with or without padding; nullopt on any other byte.
std::optional<std::string> base64_decode(std::string_view text);
std::string hmac_sha256(std::string_view key, std::string_view message);
std::string sha256_hex(std::string_view bytes);
std::string md5_base64(std::string_view bytes);
// A fresh random version-4 UUID text.
std::string random_uuid();
// Constant-time comparison, so a wrong key reveals nothing through timing.
bool equal_secret(std::string_view left, std::string_view right);
// Percent-decoding of one URL component ("+" stays "+": object names are path parts).
std::string percent_decode(std::string_view text);
std::string percent_encode(std::string_view text);

// Text for XML character data and attribute values: the five special characters become entities, and
// the control characters XML 1.0 cannot carry (all below a blank but tab, line feed and carriage return)
// are dropped, so the result is always well-formed.
std::string xml_escape(std::string_view text);
// The longest prefix of UTF-8 `text` with at most `max_bytes` bytes that ends between two characters.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Blanks removed from both ends; ASCII lower case.
std::string_view trim(std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace ostrelle::service
