/*
 * Reads minisign public keys and signature files and checks Ed25519 signatures with libsodium.
 * Both parsers split the text into lines and decode a base64 line into a blob of fixed layout,
 * whose size is checked before anything is copied out. verify_minisign then compares key ids,
 * checks the signature over the data and last the one over the trusted comment; success means all
 * three passed.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrelle::plugins {
namespace {

// A two-byte algorithm tag, the eight-byte key id and the Ed25519 public key, 42 bytes in all.
constexpr std::size_t kKeyBlobBytes = 2 + 8 + 32;
// The same tag and key id followed by an Ed25519 signature, 74 bytes in all.
constexpr std::size_t kSignatureBlobBytes = 2 + 8 + 64;
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline adds no empty line, but
// blank lines in between are kept and count: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A negative result is the only failure; sodium_init returns 1 when the library was already set
// up.
Result<void> ensure_sodium() {
    // sodium_init is safe to call repeatedly and from several threads.
    if (sodium_init() < 0) return make_error("Failed to initialise libsodium");
    return {};
}

struct SignatureFile {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Lines are taken by position: untrusted comment, signature blob, trusted comment, global
// signature. Further lines are ignored, and the untrusted comment is checked only for its prefix.
Result<SignatureFile> parse_signature_file(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return make_error("the signature is not a minisign signature file");
    }
    auto blob = decode_base64(lines[1]);
    if (!blob || blob.value().size() != kSignatureBlobBytes) return make_error("the signature line is malformed");
    SignatureFile file;
    const std::string& bytes = blob.value();
    // The tags differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    if (bytes.compare(0, 2, "ED") == 0) {
        file.prehashed = true;
    } else if (bytes.compare(0, 2, "Ed") != 0) {
        return make_error("the signature uses an unknown algorithm");
    }
    std::memcpy(file.key_id.data(), bytes.data() + 2, 8);
    std::memcpy(file.signature.data(), bytes.data() + 10, 64);
    // Kept byte for byte after the prefix, because the global signature covers exactly these
    // bytes; trimming spaces would make a good file fail.
    file.trusted_comment = lines[2].substr(kTrustedPrefix.size());
    auto global = decode_base64(lines[3]);
    if (!global || global.value().size() != 64) return make_error("the trusted comment's signature is malformed");
    std::memcpy(file.global_signature.data(), global.value().data(), 64);
    return file;
}

// crypto_generichash is BLAKE2b, and its largest output is the 64 bytes needed here. The null key
// makes it a plain, unkeyed hash.
std::array<std::uint8_t, crypto_generichash_BYTES_MAX> blake2b_512(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return hash;
}

}  // namespace

// Four characters give at most three bytes, and the extra three leave room for an incomplete
// group. A 74-byte blob is 100 characters: 78 bytes are reserved, 74 written, and the string is
// cut to that. No characters are skipped and the whole input must decode, so a stray space or
// newline is an error.
Result<std::string> decode_base64(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t written = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &written, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return make_error("invalid base64 text");
    }
    out.resize(written);
    return out;
}

// The comment line is optional, so the key is on the first line left after dropping it. Only the
// "Ed" tag is valid for keys; "ED" occurs in signatures alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    auto lines = lines_of(text);
    if (!lines.empty() && lines[0].starts_with(kUntrustedPrefix)) lines.erase(lines.begin());
    if (lines.empty()) return make_error("the public key is empty");
    auto blob = decode_base64(lines[0]);
    if (!blob || blob.value().size() != kKeyBlobBytes || blob.value().compare(0, 2, "Ed") != 0) {
        return make_error("the public key is not a minisign Ed25519 key");
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), blob.value().data() + 2, 8);
    std::memcpy(key.key.data(), blob.value().data() + 10, 32);
    return key;
}

// Two layers of base64: the outer one yields the key file's text, and the key line within it is
// decoded again by the parser.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text) {
    auto text = decode_base64(base64_text);
    if (!text) return make_error("the configured public key is not base64 text");
    return parse_minisign_public_key(text.value());
}

Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                             std::span<const std::uint8_t> data) {
    TRY(ensure_sodium());
    auto parsed = TRY(parse_signature_file(signature_file));
    const SignatureFile& file = parsed;
    // The id is only a label that allows a clearer error; the Ed25519 checks below decide whether
    // the signature holds.
    if (file.key_id != key.key_id) return make_error("the signature was made with another key");
    int verified = -1;
    if (file.prehashed) {
        // The signed message here is the 64-byte hash itself, not the data.
        auto hash = blake2b_512(data);
        verified = crypto_sign_verify_detached(file.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(file.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (verified != 0) return make_error("the signature does not match the data");
    // The global signature covers the file signature followed by the trusted comment.
    std::vector<std::uint8_t> signed_comment(file.signature.begin(), file.signature.end());
    signed_comment.insert(signed_comment.end(), file.trusted_comment.begin(), file.trusted_comment.end());
    // Including the file signature ties the comment to this archive: a 20-byte comment makes an
    // 84-byte message, and a comment taken from another release fails here.
    if (crypto_sign_verify_detached(file.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return make_error("the trusted comment's signature does not match");
    }
    return {};
}

}  // namespace ostrelle::plugins
