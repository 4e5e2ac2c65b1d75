// libFuzzer target for the request handler: whatever the path, it must not crash and must answer
// only with a file of the table, or with the 500 answer when the table has no index.
// Input: the first byte picks the table (even: with an index, odd: without); the rest is the path.
#include "fixture_no_index_assets.h"
#include "fixture_site_assets.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using Contents = std::set<std::vector<std::uint8_t>>;

Contents decoded_contents(const ostrelle::AssetTable& table) {
    Contents contents;
    for (const auto& entry : table.assets.entries) {
        auto bytes = ostrelle::read_asset(table, entry.path);
        if (!bytes) std::abort();
        contents.insert(std::move(*bytes));
    }
    return contents;
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "serve_asset broke its contract: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Contents k_site = decoded_contents(ostrelle::fixture_site_assets());
    static const Contents k_no_index = decoded_contents(ostrelle::fixture_no_index_assets());
    if (size == 0) return 0;
    const bool with_index = (data[0] & 1) == 0;
    const ostrelle::AssetTable& table =
        with_index ? ostrelle::fixture_site_assets() : ostrelle::fixture_no_index_assets();
    const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
    const ostrelle::AssetResponse response = ostrelle::serve_asset(table, path, "ostrelle://localhost");

    const std::string* origin = response.header("Access-Control-Allow-Origin");
    require(origin != nullptr && *origin == "ostrelle://localhost", "origin header");
    require(response.header("Content-Security-Policy") == nullptr, "no policy header");
    require(response.header("Content-Type") != nullptr, "content type");
    if (response.status == 200) {
        require((with_index ? k_site : k_no_index).contains(response.body), "body is a file of the table");
    } else {
        require(response.status == 500 && !with_index, "500 only without an index");
        const std::string body(response.body.begin(), response.body.end());
        require(body.starts_with("asset not found: "), "500 body");
    }
    return 0;
}
