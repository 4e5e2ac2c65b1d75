// The page policy: built from the table's hashes and the configured origins, on pages only.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

#include "asset_generator.h"
#include "page_policy/page_policy.h"

namespace ostrelle::shell {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A site with one script of each kind: "boot()" stands inline in the start page, "start()" is a
// file of its own. The tests tell the two apart by their hashes.
std::unique_ptr<BuiltTable> site() {
    std::vector<SourceFile> files{
        {"/index.html", bytes("<script>boot()</script><script type=module src=/entry.js></script>")},
        {"/entry.js", bytes("start()")},
        {"/logo.svg", bytes("<svg/>")},
    };
    auto built = build_table(std::move(files), {5, 1});
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
}

// The policy's directives by name.
std::map<std::string, std::string> directives(const std::string& policy) {
    // Splits at semicolons, then at the first space: "default-src 'self'; object-src 'none'" gives
    // two entries, "default-src" with "'self'" and "object-src" with "'none'". A directive without
    // sources maps to an empty string.
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < policy.size()) {
        std::size_t end = policy.find(';', at);
        if (end == std::string::npos) end = policy.size();
        std::string part = policy.substr(at, end - at);
        part.erase(0, part.find_first_not_of(' '));
        const std::size_t space = part.find(' ');
        // Browsers ignore a repeated directive and keep the first, while the map below would keep
        // the last, so a repeat has to fail here.
        EXPECT_FALSE(out.contains(part.substr(0, space))) << "repeated directive in " << policy;
        out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
        at = end + 1;
    }
    return out;
}

TEST(PagePolicy, AllowsOnlyTheTablesScriptsAndTheConfiguredOrigins) {
    auto built = site();
    const std::array<std::string_view, 2> connect{"http://localhost:9099", "https://ai.example"};
    const std::string policy = page_policy(built->table(), "/index.html", {connect, {}});
    auto parts = directives(policy);
    // Indexing the map yields an empty string for an absent directive. The searches for loose
    // sources would pass on that, but the hash checks before them would not.
    const std::string scripts = parts["script-src"];
    EXPECT_NE(scripts.find(script_hash(bytes("boot()"))), std::string::npos);
    EXPECT_NE(scripts.find(script_hash(bytes("start()"))), std::string::npos);
    // rfind limited to position 0 is a prefix test: 'self' comes first, with another source after
    // it.
    EXPECT_EQ(scripts.rfind("'self' ", 0), 0u);
    for (const char* loose : {"'unsafe-inline'", "'unsafe-eval'", "'wasm-unsafe-eval'", "*",
                              "data:", "blob:", "https:", "'strict-dynamic'"}) {
        EXPECT_EQ(scripts.find(loose), std::string::npos) << loose;
    }
    // The whole value is compared, so the configured origins must follow 'self' in the order
    // given.
    EXPECT_EQ(parts["connect-src"], "'self' http://localhost:9099 https://ai.example");
    EXPECT_EQ(parts["object-src"], "'none'");
    EXPECT_EQ(parts["base-uri"], "'none'");
    EXPECT_EQ(parts["default-src"], "'self'");
    EXPECT_EQ(parts["frame-src"], "'none'");
    // The editor shows uploads from blob: and data: URLs while they travel.
    EXPECT_NE(parts["img-src"].find("blob:"), std::string::npos);
    EXPECT_NE(parts["media-src"].find("blob:"), std::string::npos);
    EXPECT_NE(parts["img-src"].find("http://localhost:9099"), std::string::npos);
}

TEST(PagePolicy, AnotherPageDoesNotGetThePagesInlineHashes) {
    auto built = site();
    // Inline hashes belong to the page that holds the script, while the hashes of script files go
    // to other pages too.
    const std::string policy = page_policy(built->table(), "/other.html", {});
    EXPECT_EQ(policy.find(script_hash(bytes("boot()"))), std::string::npos);
    EXPECT_NE(policy.find(script_hash(bytes("start()"))), std::string::npos);
}

TEST(PagePolicy, EveryPageResponseCarriesItAndNothingElseDoes) {
    auto built = site();
    const PolicyOrigins origins = configured_origins();
    struct Case {
        const char* path;
        bool page;
    };
    // A client route falls back to the start page, so it is a page too.
    for (const Case& c :
         {Case{"/", true}, Case{"/org-1/app/my-day", true}, Case{"/entry.js", false}, Case{"/logo.svg", false}}) {
        AssetResponse response = serve_asset(built->table(), c.path, "app://localhost");
        // Called for every response, scripts and images included; the function itself decides
        // which ones get the header.
        add_page_policy(response, built->table(), origins);
        const std::string* header = response.header("Content-Security-Policy");
        ASSERT_EQ(header != nullptr, c.page) << c.path;
        if (header) {
            // Both "/" and the client route are answered with the start page, so they need the
            // policy that admits its inline script.
            EXPECT_EQ(*header, page_policy(built->table(), "/index.html", origins));
        }
    }
}

}  // namespace
}  // namespace ostrelle::shell
