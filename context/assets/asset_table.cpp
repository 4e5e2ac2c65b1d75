/*
 * Answers requests for files held in a table of compressed streams. The request path becomes a
 * name, the name and its fallbacks are looked up in order, and the first entry that decodes
 * becomes the body, typed by its bytes and key. A missing entry and a stream that does not decode
 * look the same to the search: both come back absent and move it on to the next candidate. No
 * state is kept between calls; each decode creates its own decoder.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "content_type.h"
#include "request_path.h"

namespace ostrelle {
namespace {

constexpr std::size_t k_work_buffer_size = 4096;

// Releases the decoder state on each early return of the decode loop.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderHandle = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// Folds only A to Z, by arithmetic and not by locale: 'C' is 67 - 65 + 97 = 99, which is 'c'.
// Texts of different length are unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::vector<std::uint8_t> to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The file for `name` (a name without the leading "/"), trying the fallbacks in order and
// logging each one before it is tried. Sets `served` to the name that answered.
std::optional<std::vector<std::uint8_t>> read_with_fallbacks(const AssetTable& table, const std::string& name,
                                                             const AssetDebugLog& debug_log, std::string& served) {
    // For "about" the keys tried are "/about", "/about.html", "/about/index.html" and
    // "/index.html".
    const std::array<std::string, 4> candidates{name, name + ".html", name + "/index.html", "index.html"};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The log may be an empty function, and calling one throws, hence the test.
        if (i > 0 && debug_log) debug_log("Asset `" + name + "` not found; fallback to " + candidates[i]);
        if (auto bytes = read_asset(table, "/" + candidates[i])) {
            served = candidates[i];
            return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_stored(std::span<const std::uint8_t> stored) {
    DecoderHandle decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::vector<std::uint8_t> out;
    // Only a starting capacity: the decoded size is not known here, and the vector grows past it.
    out.reserve(stored.size());
    std::array<std::uint8_t, k_work_buffer_size> output_buffer;
    std::size_t consumed = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (result != BROTLI_DECODER_RESULT_SUCCESS) {
        if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        // The input is used up yet the stream wants more, so it is truncated or empty. Without
        // this test the loop would feed zero-byte slices forever.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == stored.size()) return std::nullopt;
        // The stored bytes are already in memory, so the input window is a 4 KiB slice of them.
        const std::size_t slice = std::min(k_work_buffer_size, stored.size() - consumed);
        std::size_t available_in = slice;
        const std::uint8_t* next_in = stored.data() + consumed;
        std::size_t available_out = output_buffer.size();
        std::uint8_t* next_out = output_buffer.data();
        result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder lowers available_in by what it took, so leftover input is offered again next
        // round. For 10000 stored bytes, each slice fully taken, the slices are 4096, 4096 and
        // 1808.
        consumed += slice - available_in;
        // next_out now points just past the last byte written, so a partly filled buffer adds only
        // its filled part.
        out.insert(out.end(), output_buffer.data(), next_out);
    }
    // One file is exactly one stream; anything after its end means the blob is damaged.
    if (consumed != stored.size()) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> read_asset(const AssetTable& table, std::string_view path) {
    const StoredAsset* entry = table.assets.find(path);
    if (entry == nullptr) return std::nullopt;
    return decompress_stored(entry->stored);
}

const std::string* AssetResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Points into this response's own headers, so it is valid only while they stay unchanged.
        if (ascii_iequal(key, name)) return &value;
    }
    return nullptr;
}

AssetResponse serve_asset(const AssetTable& table, std::string_view request_path, std::string_view origin,
                          const AssetDebugLog& debug_log) {
    const std::string name = asset_name_for_request(request_path);
    std::string served;
    auto bytes = read_with_fallbacks(table, name, debug_log, served);
    AssetResponse response;
    if (!bytes) {
        response.status = 500;
        response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}};
        response.body = to_bytes("asset not found: " + name);
        return response;
    }
    // The page policy is the shell's to add (it holds the configuration); see the served key.
    response.served = "/" + served;
    // The type is sniffed from the bytes, so this must come before they are moved into the body.
    response.headers = {{"Content-Type", std::string(content_type_for("/" + served, *bytes))},
                        {"Access-Control-Allow-Origin", std::string(origin)}};
    response.body = std::move(*bytes);
    return response;
}

}  // namespace ostrelle
