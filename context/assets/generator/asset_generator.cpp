#include "asset_generator.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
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

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether a start tag's attribute text names `src` (as a whole attribute name).
bool has_src_attribute(std::string_view attributes) {
    const std::string lower = lowercase(attributes);
    for (std::size_t at = lower.find("src"); at != std::string::npos; at = lower.find("src", at + 1)) {
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '/';
        const char after = at + 3 < lower.size() ? lower[at + 3] : '\0';
        const bool ends =
            after == '\0' || after == '=' || after == '/' || std::isspace(static_cast<unsigned char>(after));
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    const std::string lower = lowercase(html);
    std::vector<std::string_view> scripts;
    std::size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        const std::size_t name_end = at + 7;
        const char next = name_end < lower.size() ? lower[name_end] : '\0';
        if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next))) {
            at = name_end;
            continue;
        }
        const std::size_t tag_end = lower.find('>', name_end);
        if (tag_end == std::string::npos) break;
        const std::size_t close = lower.find("</script", tag_end + 1);
        if (close == std::string::npos) break;
        if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
            scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        }
        at = close + 8;
    }
    return scripts;
}

Result<std::vector<SourceFile>> collect_files(const fs::path& dir) {
    std::error_code error;
    if (!fs::exists(dir, error)) return std::vector<SourceFile>{};
    if (!fs::is_directory(dir, error)) return make_error("Failed to walk " + dir.string() + ": not a directory");
    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto contents = TRY(read_whole_file(it->path()));
        const std::string relative = fs::relative(it->path(), dir, error).generic_string();
        files.push_back(SourceFile{"/" + relative, std::move(contents)});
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
    m_page_hash_views.clear();
    m_page_entries.clear();
    for (std::size_t slot = 0; slot < m_page_paths.size(); ++slot) {
        std::vector<CspHash> hashes;
        for (const std::string& text : m_page_hash_texts[slot]) hashes.push_back(CspHash{CspHashKind::script, text});
        m_page_hash_views.push_back(std::move(hashes));
    }
    for (std::size_t slot = 0; slot < m_page_paths.size(); ++slot) {
        m_page_entries.push_back(PageHashes{m_page_paths[slot], m_page_hash_views[slot]});
    }
    // Without pages that carry inline scripts the per-page map is empty and keeps the asset map's key.
    m_view = AssetTable{{m_hash_key, m_displacements, m_entries},
                        m_global_hashes,
                        {m_page_paths.empty() ? m_hash_key : m_page_hash_key, m_page_displacements, m_page_entries}};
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
    auto layout = TRY(build_perfect_hash(keys, options.seed));
    for (std::uint32_t file : layout.key_at_slot) {
        built->m_paths.push_back(files[file].path);
        built->m_blob_at_slot.push_back(blob_of_file[file]);
    }
    built->m_displacements = std::move(layout.displacements);
    built->m_hash_key = layout.hash_key;
    built->m_keys_drawn = layout.keys_drawn;

    // Inline scripts of the pages: each page gets the hashes of its own.
    std::vector<std::string_view> page_keys;
    std::vector<std::vector<std::string>> page_hashes;
    for (const SourceFile& file : files) {
        if (!file.path.ends_with(".html")) continue;
        const std::string_view html(reinterpret_cast<const char*>(file.contents.data()), file.contents.size());
        std::vector<std::string> hashes;
        for (std::string_view script : inline_scripts(html)) hashes.push_back(script_hash(as_bytes(script)));
        if (hashes.empty()) continue;
        page_keys.push_back(file.path);
        page_hashes.push_back(std::move(hashes));
    }
    if (!page_keys.empty()) {
        auto page_layout = TRY(build_perfect_hash(page_keys, options.seed));
        for (std::uint32_t page : page_layout.key_at_slot) {
            built->m_page_paths.emplace_back(page_keys[page]);
            built->m_page_hash_texts.push_back(page_hashes[page]);
        }
        built->m_page_displacements = std::move(page_layout.displacements);
        built->m_page_hash_key = page_layout.hash_key;
    }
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
    std::string page_displacements = "{}";
    std::string page_entries = "{}";
    if (!table.page_hashes.entries.empty()) {
        out += "constexpr Displacement k_page_displacements[] = {\n";
        for (const Displacement& pair : table.page_hashes.displacements) {
            out += "    {" + std::to_string(pair.d1) + "u, " + std::to_string(pair.d2) + "u},\n";
        }
        out += "};\n\n";
        for (std::size_t slot = 0; slot < table.page_hashes.entries.size(); ++slot) {
            out += "constexpr CspHash k_page_hashes_" + std::to_string(slot) + "[] = {\n";
            for (const CspHash& hash : table.page_hashes.entries[slot].hashes) {
                out += "    {CspHashKind::script, \"" + std::string(hash.value) + "\"},\n";
            }
            out += "};\n";
        }
        out += "\nconstexpr PageHashes k_page_entries[] = {\n";
        for (std::size_t slot = 0; slot < table.page_hashes.entries.size(); ++slot) {
            out += "    {";
            append_literal(out, as_bytes(table.page_hashes.entries[slot].path));
            out += ", k_page_hashes_" + std::to_string(slot) + "},\n";
        }
        out += "};\n\n";
        page_displacements = "k_page_displacements";
        page_entries = "k_page_entries";
    }
    const std::string key = std::to_string(table.assets.hash_key) + "ull";
    const std::string page_key = std::to_string(table.page_hashes.hash_key) + "ull";
    out += "constexpr AssetTable k_table{{" + key + ", " + displacements + ", " + entries + "}, " + hashes + ", {" +
           page_key + ", " + page_displacements + ", " + page_entries + "}};\n\n}  // namespace\n\n";
    out += "namespace ostrelle {\n\nconst AssetTable& " + std::string(symbol) +
           "() { return k_table; }\n\n}  // namespace ostrelle\n";
    return out;
}

}  // namespace ostrelle
