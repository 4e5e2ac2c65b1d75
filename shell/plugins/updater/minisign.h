// Minisign signature verification over libsodium's Ed25519.
//
// Accepts both signature forms minisign writes: "ED" (the BLAKE2b-512 hash of the file is signed, the
// default) and the legacy "Ed" (the file itself is signed). The trusted comment's global signature is
// checked too, so a comment cannot be swapped. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle::plugins {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads the text of a public-key file (untrusted comment line, then the key line), or just the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The configured form: the base64 text of a whole public-key file.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text);

// Verifies `data` against the text of a ".minisig" file.
Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                             std::span<const std::uint8_t> data);

// Base64 with the standard alphabet and padding, as minisign and the feed write it.
Result<std::string> decode_base64(std::string_view text);

}  // namespace ostrelle::plugins
