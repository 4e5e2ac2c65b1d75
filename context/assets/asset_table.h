// The web client's files, compiled into the program as one read-only table of Brotli streams,
// and the request handler that serves them on the application's own origin.
//
// Thread contract: a table is immutable after static initialisation; every function here may be
// called from any thread at once. Nothing is cached: each read decompresses again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "perfect_hash.h"

namespace ostrelle {

// One file: its path ("/index.html") and the whole file as one Brotli stream.
struct StoredAsset {
    std::string_view path;
    std::span<const std::uint8_t> stored;
};

enum class CspHashKind { script, style };

// A content hash as a source expression: "'sha256-" + Base64 digest + "'".
struct CspHash {
    CspHashKind kind = CspHashKind::script;
    std::string_view value;
};

struct PageHashes {
    std::string_view path;
    std::span<const CspHash> hashes;
};

struct AssetTable {
    PerfectHashMap<StoredAsset> assets;
    std::span<const CspHash> global_hashes;
    PerfectHashMap<PageHashes> page_hashes;
};

// Decompresses one stored stream. Absent when the stream is corrupt, truncated or followed by
// stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_stored(std::span<const std::uint8_t> stored);

// The decoded file at `path` (a table key such as "/index.html"); absent when there is no such
// entry or its stream does not decode.
std::optional<std::vector<std::uint8_t>> read_asset(const AssetTable& table, std::string_view path);

struct AssetResponse {
    int status = 200;
    std::string served;  // the table key that answered ("/index.html"); empty when none did
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    // The first header of that name (ASCII case-insensitive), or nullptr.
    const std::string* header(std::string_view name) const;
};

// Receives the debug-level fallback lines; the shell routes them to its log.
using AssetDebugLog = std::function<void(std::string_view line)>;

// Answers a request on the application's origin. `request_path` is the URI's path component
// (no query, no fragment), still percent-encoded; `origin` is the requesting page's own origin.
// The path is only ever a key of the table, never a file-system path.
AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, std::string_view origin,
                          const AssetDebugLog& debug_log = {});

}  // namespace ostrelle
