// The build step that turns a directory of web-client files into an asset table: walking,
// Brotli compression, script hashes, the perfect-hash layout and the generated C++ source.
// Build time only; single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.h"
#include "base/result.h"
#include "perfect_hash_builder.h"

namespace ostrelle {

struct SourceFile {
    std::string path;  // "/" + path relative to the walked directory, "/" as separator
    std::vector<std::uint8_t> contents;
};

struct GeneratorOptions {
    int quality = 11;                            // Brotli quality, 0 to 11
    std::uint64_t seed = 0x6f7374656c6c6521ULL;  // seeds the hash-key draws, for reproducible builds
};

// Every regular file under `dir`, sorted by path. A directory that does not exist yields no files.
Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& dir);

// One Brotli stream with a 22-bit window.
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> contents, int quality);

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string script_hash(std::span<const std::uint8_t> contents);

// The text of every inline script element of an HTML page (a script element without a src
// attribute), in document order: exactly the bytes a page policy's hash must cover.
std::vector<std::string_view> inline_scripts(std::string_view html);

// A generated table held in memory; `table()` views its own storage, so it neither copies nor moves.
class BuiltTable {
public:
    BuiltTable(const BuiltTable&) = delete;
    BuiltTable& operator=(const BuiltTable&) = delete;

    const AssetTable& table() const { return m_view; }
    std::span<const std::vector<std::uint8_t>> blobs() const { return m_blobs; }
    // The blob index of the entry in each slot.
    std::span<const std::size_t> blob_at_slot() const { return m_blob_at_slot; }
    int keys_drawn() const { return m_keys_drawn; }

    // Replaces a blob's bytes (tests use this to damage a stream).
    void replace_blob(std::size_t blob, std::vector<std::uint8_t> bytes);

private:
    friend Result<std::unique_ptr<BuiltTable>> build_table(std::vector<SourceFile> files,
                                                           const GeneratorOptions& options);
    BuiltTable() = default;
    void refresh_view();

    std::vector<std::string> m_paths;                // slot order
    std::vector<std::vector<std::uint8_t>> m_blobs;  // distinct stored streams
    std::vector<std::size_t> m_blob_at_slot;
    std::vector<Displacement> m_displacements;
    std::vector<std::string> m_hash_texts;
    std::vector<CspHash> m_global_hashes;
    std::vector<StoredAsset> m_entries;
    std::uint64_t m_hash_key = 0;
    // Pages with inline scripts, in the per-page map's slot order, and their hashes.
    std::vector<std::string> m_page_paths;
    std::vector<std::vector<std::string>> m_page_hash_texts;
    std::vector<std::vector<CspHash>> m_page_hash_views;
    std::vector<PageHashes> m_page_entries;
    std::vector<Displacement> m_page_displacements;
    std::uint64_t m_page_hash_key = 0;
    int m_keys_drawn = 0;
    AssetTable m_view;
};

Result<std::unique_ptr<BuiltTable>> build_table(std::vector<SourceFile> files, const GeneratorOptions& options);

// The C++ source defining `const AssetTable& ostrelle::<symbol>()`, and the header declaring it.
std::string emit_source(const BuiltTable& built, std::string_view symbol, std::string_view header_name);
std::string emit_header(std::string_view symbol);

}  // namespace ostrelle
