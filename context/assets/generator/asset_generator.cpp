#include "asset_generator.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace ostrelle {
namespace {

namespace fs = std::filesystem;

constexpr int k_window_bits = 22;

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return make_error("Failed to open " + file.string());
    std::vector<std::uint8_t> contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return make_error("Failed to read " + file.string());
    return contents;
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (left > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            out.push_back(k <= left ? k_alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return out;
}

// Writes bytes as C++ string-literal text: printable ASCII as is, everything else (and the
// characters that could end or alter the literal) as three-digit octal escapes, which never
// swallow a following digit.
void append_literal(std::string& out, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t k_bytes_per_line = 80;
    out += "    \"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '?') {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
            out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (byte & 7)));
        }
        if ((i + 1) % k_bytes_per_line == 0 && i + 1 < bytes.size()) out += "\"\n    \"";
    }
    out += "\"";
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<std::vector<SourceFile>> collect_files(const fs::path& dir) {
    std::error_code error;
    if (!fs::exists(dir, error)) return std::vector<SourceFile>{};
    if (!fs::is_directory(dir, error)) return make_error("Failed to walk " + dir.string() + ": not a directory");
    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto contents = read_whole_file(it->path());
        if (!contents) return contents.error();
        const std::string relative = fs::relative(it->path(), dir, error).generic_string();
        files.push_back(SourceFile{"/" + relative, std::move(contents).value()});
    }
    if (error) return make_error("Failed to walk " + dir.string() + ": " + error.message());
    std::ranges::sort(files, {}, &SourceFile::path);
    return Result<std::vector<SourceFile>>(std::move(files));
}

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> contents, int quality) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(contents.size()));
    std::size_t out_size = out.size();
    if (out.empty() || BrotliEncoderCompress(quality, k_window_bits, BROTLI_MODE_GENERIC, contents.size(),
                                             contents.data(), &out_size, out.data()) != BROTLI_TRUE) {
        return make_error("Failed to compress with Brotli");
    }
    out.resize(out_size);
    return out;
}

std::string script_hash(std::span<const std::uint8_t> contents) {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    EVP_Digest(contents.data(), contents.size(), digest, &digest_size, EVP_sha256(), nullptr);
    return "'sha256-" + base64({digest, digest_size}) + "'";
}

void BuiltTable::replace_blob(std::size_t blob, std::vector<std::uint8_t> bytes) {
    m_blobs.at(blob) = std::move(bytes);
    refresh_view();
}

void BuiltTable::refresh_view() {
    m_entries.clear();
    for (std::size_t slot = 0; slot < m_paths.size(); ++slot) {
        m_entries.push_back(StoredAsset{m_paths[slot], m_blobs[m_blob_at_slot[slot]]});
    }
    m_global_hashes.clear();
    for (const std::string& text : m_hash_texts) m_global_hashes.push_back(CspHash{CspHashKind::script, text});
    // The per-page map has no entries but carries the same key.
    m_view = AssetTable{{m_hash_key, m_displacements, m_entries}, m_global_hashes, {m_hash_key, {}, {}}};
}

Result<std::unique_ptr<BuiltTable>> build_table(std::vector<SourceFile> files, const GeneratorOptions& options) {
    std::unique_ptr<BuiltTable> built(new BuiltTable());
    std::map<std::vector<std::uint8_t>, std::size_t> blob_index;
    std::vector<std::size_t> blob_of_file;
    for (const SourceFile& file : files) {
        auto stored = brotli_compress(file.contents, options.quality);
        if (!stored) return make_error(stored.error().message + " " + file.path);
        auto [it, inserted] = blob_index.try_emplace(std::move(stored).value(), built->m_blobs.size());
        if (inserted) built->m_blobs.push_back(it->first);
        blob_of_file.push_back(it->second);
        if (file.path.ends_with(".js")) built->m_hash_texts.push_back(script_hash(file.contents));
    }
    std::vector<std::string_view> keys;
    for (const SourceFile& file : files) keys.push_back(file.path);
    auto layout = build_perfect_hash(keys, options.seed);
    if (!layout) return layout.error();
    for (std::uint32_t file : layout.value().key_at_slot) {
        built->m_paths.push_back(files[file].path);
        built->m_blob_at_slot.push_back(blob_of_file[file]);
    }
    built->m_displacements = std::move(layout.value().displacements);
    built->m_hash_key = layout.value().hash_key;
    built->m_keys_drawn = layout.value().keys_drawn;
    built->refresh_view();
    return Result<std::unique_ptr<BuiltTable>>(std::move(built));
}

std::string emit_header(std::string_view symbol) {
    std::string out =
        "// Generated by ostrelle_asset_gen; do not edit.\n#pragma once\n\n#include \"asset_table.h\"\n\n";
    out += "namespace ostrelle {\n\nconst AssetTable& " + std::string(symbol) + "();\n\n}  // namespace ostrelle\n";
    return out;
}

std::string emit_source(const BuiltTable& built, std::string_view symbol, std::string_view header_name) {
    const AssetTable& table = built.table();
    std::string out = "// Generated by ostrelle_asset_gen; do not edit.\n#include \"" + std::string(header_name) +
                      "\"\n\nnamespace {\n\nusing namespace ostrelle;\n\n";
    std::string path_text;
    for (const StoredAsset& entry : table.assets.entries) path_text += entry.path;
    out += "[[maybe_unused]] constexpr char k_paths[] =\n";
    append_literal(out, as_bytes(path_text));
    std::vector<std::size_t> blob_offset;
    std::vector<std::uint8_t> blob_bytes;
    for (const auto& blob : built.blobs()) {
        blob_offset.push_back(blob_bytes.size());
        blob_bytes.insert(blob_bytes.end(), blob.begin(), blob.end());
    }
    out += ";\n\n[[maybe_unused]] constexpr unsigned char k_blobs[] =\n";
    append_literal(out, blob_bytes);
    out += ";\n\n";
    std::string displacements = "{}";
    if (!table.assets.displacements.empty()) {
        out += "constexpr Displacement k_displacements[] = {\n";
        for (const Displacement& pair : table.assets.displacements) {
            out += "    {" + std::to_string(pair.d1) + "u, " + std::to_string(pair.d2) + "u},\n";
        }
        out += "};\n\n";
        displacements = "k_displacements";
    }
    std::string entries = "{}";
    if (!table.assets.entries.empty()) {
        out += "constexpr StoredAsset k_entries[] = {\n";
        std::size_t path_offset = 0;
        for (std::size_t slot = 0; slot < table.assets.entries.size(); ++slot) {
            const std::size_t blob = built.blob_at_slot()[slot];
            const std::size_t path_size = table.assets.entries[slot].path.size();
            out += "    {{k_paths + " + std::to_string(path_offset) + ", " + std::to_string(path_size) +
                   "}, {k_blobs + " + std::to_string(blob_offset[blob]) + ", " +
                   std::to_string(built.blobs()[blob].size()) + "}},\n";
            path_offset += path_size;
        }
        out += "};\n\n";
        entries = "k_entries";
    }
    std::string hashes = "{}";
    if (!table.global_hashes.empty()) {
        out += "constexpr CspHash k_global_hashes[] = {\n";
        for (const CspHash& hash : table.global_hashes)
            out += "    {CspHashKind::script, \"" + std::string(hash.value) + "\"},\n";
        out += "};\n\n";
        hashes = "k_global_hashes";
    }
    const std::string key = std::to_string(table.assets.hash_key) + "ull";
    out += "constexpr AssetTable k_table{{" + key + ", " + displacements + ", " + entries + "}, " + hashes + ", {" +
           key + ", {}, {}}};\n\n}  // namespace\n\n";
    out += "namespace ostrelle {\n\nconst AssetTable& " + std::string(symbol) +
           "() { return k_table; }\n\n}  // namespace ostrelle\n";
    return out;
}

}  // namespace ostrelle
