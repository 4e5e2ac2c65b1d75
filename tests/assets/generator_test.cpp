// The build step over the fixture directory, and the table it compiled into this test.
#include "asset_generator.h"
#include "fixture_dir.h"
#include "fixture_site_assets.h"

#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace ostrelle {
namespace {

namespace fs = std::filesystem;
using test::k_fixture;

// Binary mode and the stream-buffer iterators keep each byte, including line ends and white space.
// A file that cannot be opened reads as empty, so a wrong path shows up as a content mismatch in
// the callers.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetGenerator, WalksTheDirectoryRecursivelyWithSlashPaths) {
    auto files = collect_files(k_fixture / "site");
    ASSERT_TRUE(files.ok()) << files.error().message;
    std::set<std::string> paths;
    for (const SourceFile& file : files.value()) paths.insert(file.path);
    // The sample covers nested directories, a dot directory, a space and non-ASCII letters. Paths
    // start with a slash and hold raw UTF-8, not percent escapes.
    for (const char* expected :
         {"/index.html", "/auth/index.html", "/app/my-day/index.html", "/.well-known/assetlinks.json",
          "/assets/entry-3f2a.js", "/docs/space name.txt", "/docs/\xC3\xBCn\xC3\xAF.txt"}) {
        EXPECT_TRUE(paths.contains(expected)) << expected;
    }
    // This is the number of files under the fixture's site directory. Adding or removing one there
    // also changes the counts in the two later tests that expect 19.
    EXPECT_EQ(paths.size(), 19u);
    // That file lies beside the site directory, not in it, so its absence shows that the walk
    // stays below its root.
    EXPECT_FALSE(paths.contains("/outside-secret.txt"));
}

// A missing directory counts as having no files: collecting and building both succeed, and lookups
// in the resulting table find nothing.
TEST(AssetGenerator, MissingDirectoryGivesAnEmptyTable) {
    auto files = collect_files(k_fixture / "does-not-exist");
    ASSERT_TRUE(files.ok());
    EXPECT_TRUE(files.value().empty());
    auto built = build_table(std::move(files).value(), {});
    ASSERT_TRUE(built.ok());
    EXPECT_TRUE(built.value()->table().assets.displacements.empty());
    EXPECT_EQ(read_asset(built.value()->table(), "/index.html"), std::nullopt);
}

TEST(AssetGenerator, FileInsteadOfDirectoryIsAnError) {
    EXPECT_FALSE(collect_files(k_fixture / "outside-secret.txt").ok());
}

TEST(AssetGenerator, EveryGeneratedPathResolvesToItsOwnFile) {
    const AssetTable& table = fixture_site_assets();
    ASSERT_EQ(table.assets.entries.size(), 19u);
    for (const StoredAsset& entry : table.assets.entries) {
        // Comparing addresses is stricter than comparing paths: the lookup must land on this very
        // entry.
        EXPECT_EQ(table.assets.find(entry.path), &entry) << entry.path;
        // relative_path() removes the leading slash. Without it, joining an absolute path would
        // discard the fixture directory and read from the file system root.
        EXPECT_EQ(read_asset(table, entry.path), file_bytes(k_fixture / "site" / fs::path(entry.path).relative_path()))
            << entry.path;
    }
}

TEST(AssetGenerator, StoresEachFileAsOneBrotliStreamWithA22BitWindow) {
    for (const StoredAsset& entry : fixture_site_assets().assets.entries) {
        // A bare one-shot decode of the stored bytes gives the file back.
        const auto original = file_bytes(k_fixture / "site" / fs::path(entry.path).relative_path());
        // The spare byte lets a stream that is one byte too long decode and then fail the
        // comparison. It also keeps the buffer non-empty for an empty file.
        std::vector<std::uint8_t> decoded(original.size() + 1);
        // The decoder takes the buffer's capacity through this variable and writes back the number
        // of bytes produced, which the later resize uses.
        std::size_t decoded_size = decoded.size();
        ASSERT_EQ(BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &decoded_size, decoded.data()),
                  BROTLI_DECODER_RESULT_SUCCESS)
            << entry.path;
        decoded.resize(decoded_size);
        EXPECT_EQ(decoded, original) << entry.path;
    }
    // The stream header names the window: for a 22-bit window the first bit is 1 and
    // the next three bits 0b101: 0x0B in the low four bits (RFC 7932, section 9.1).
    const auto stored = brotli_compress(std::vector<std::uint8_t>(100'000, 'a'), 5);
    ASSERT_TRUE(stored.ok());
    // 0b101 moved up one bit is 10, and the first bit adds 1, giving 11 or 0x0B. The mask leaves
    // out the upper four bits, which belong to what follows the window field.
    EXPECT_EQ(stored.value()[0] & 0x0F, 0x0B);
}

TEST(AssetGenerator, IdenticalStreamsAreStoredOnce) {
    const AssetTable& table = fixture_site_assets();
    const StoredAsset* a = table.assets.find("/assets/dup-a.js");
    const StoredAsset* b = table.assets.find("/assets/dup-b.js");
    const StoredAsset* index = table.assets.find("/index.html");
    const StoredAsset* copy = table.assets.find("/200.html");
    ASSERT_TRUE(a && b && index && copy);
    // Equal addresses prove sharing; comparing the bytes would also pass with two separate copies.
    EXPECT_EQ(a->stored.data(), b->stored.data());
    EXPECT_EQ(index->stored.data(), copy->stored.data());
    // Without this check, a table that pointed all entries at one stream would pass the two above.
    EXPECT_NE(a->stored.data(), index->stored.data());
}

TEST(AssetGenerator, OneScriptHashPerScriptAndAnEmptyPageMapWithTheSameKey) {
    const AssetTable& table = fixture_site_assets();
    // Checked against sha256sum | base64 of the fixture files; files are met in sorted path order.
    const std::vector<std::string> expected{"'sha256-pEuDL3TeaP+Mmvk3gpq9Ipj6ifrsJ8N5LmM5BMJYfiw='",
                                            "'sha256-pEuDL3TeaP+Mmvk3gpq9Ipj6ifrsJ8N5LmM5BMJYfiw='",
                                            "'sha256-WJ0cJarvn5FHK4IaQ1y1pouzOBHPHXV7KxS+ZOGJb7s='"};
    // The first two expected values are equal, so hashes are listed per script and not merged,
    // although identical streams are stored once. The size must match before the loop indexes both
    // lists.
    ASSERT_EQ(table.global_hashes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.global_hashes[i].kind, CspHashKind::script);
        EXPECT_EQ(table.global_hashes[i].value, expected[i]);
        // The 53 characters are 8 for the opening quote and "sha256-", 44 for the base64 of a
        // 32-byte digest, and 1 for the closing quote.
        EXPECT_EQ(table.global_hashes[i].value.size(), 53u);
    }
    EXPECT_EQ(table.page_hashes.hash_key, table.assets.hash_key);
    EXPECT_TRUE(table.page_hashes.entries.empty());
    EXPECT_TRUE(table.page_hashes.displacements.empty());
    // A map without displacements has no bucket to look in, so the lookup must answer null instead
    // of computing a slot.
    EXPECT_EQ(table.page_hashes.find("/index.html"), nullptr);
}

TEST(AssetGenerator, FindsExactlyTheInlineScriptsOfAPage) {
    struct Case {
        const char* html;
        std::vector<std::string_view> scripts;
    };
    // White space inside a script is kept because a policy hash covers the exact text between the
    // tags. An element with src is not inline, data-src does not count as src, and an unclosed
    // script yields nothing.
    const std::vector<Case> cases{
        {"<script>a()</script>", {"a()"}},
        {"<SCRIPT type=\"module\">b()</Script >", {"b()"}},
        {"<script src=\"/x.js\"></script><script>c()</script>", {"c()"}},
        {"<script type=module crossorigin src=/y.js></script>", {}},
        {"<script data-src=\"z\">d()</script>", {"d()"}},
        {"<scripts>no</scripts><noscript>no</noscript>", {}},
        {"<script>\n  one()\n</script><p></p><script>two()</script>", {"\n  one()\n", "two()"}},
        {"<script>never closed", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(AssetGenerator, EachPageWithInlineScriptsGetsTheirHashes) {
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    std::vector<SourceFile> files{
        {"/index.html", bytes("<script>boot()</script><script src=/a.js></script><script>cfg()</script>")},
        {"/auth/index.html", bytes("<script>boot()</script>")},
        {"/plain.html", bytes("<p>no scripts</p>")},
        {"/a.js", bytes("boot()")},
    };
    auto built = build_table(std::move(files), {5, 1});
    ASSERT_TRUE(built.ok()) << built.error().message;
    // The pointers found below lead into this table, so the build result must stay in scope while
    // they are used.
    const AssetTable& table = built.value()->table();
    const PageHashes* index = table.page_hashes.find("/index.html");
    const PageHashes* auth = table.page_hashes.find("/auth/index.html");
    ASSERT_TRUE(index && auth);
    // The page has three script elements, but the one with src contributes no hash. The other two
    // keep their order in the page.
    ASSERT_EQ(index->hashes.size(), 2u);
    EXPECT_EQ(index->hashes[0].value, script_hash(bytes("boot()")));
    EXPECT_EQ(index->hashes[1].value, script_hash(bytes("cfg()")));
    ASSERT_EQ(auth->hashes.size(), 1u);
    EXPECT_EQ(auth->hashes[0].value, script_hash(bytes("boot()")));
    // A page without inline scripts has no entry at all, not an empty list. The script file has
    // none either, although its bytes equal an inline script.
    EXPECT_EQ(table.page_hashes.find("/plain.html"), nullptr);
    EXPECT_EQ(table.page_hashes.find("/a.js"), nullptr);
    // The emitted source carries the per-page map (the shell fixture's table compiles one).
    const std::string source = emit_source(*built.value(), "t", "t.h");
    EXPECT_NE(source.find("k_page_entries"), std::string::npos);
    // The cfg() script occurs only inline, so its hash cannot come from a script file. The boot()
    // hash would prove less, because /a.js has the same content.
    EXPECT_NE(source.find(std::string(index->hashes[1].value)), std::string::npos);
}

TEST(AssetGenerator, EmittedSourceNamesEveryEntryOnce) {
    auto files = collect_files(k_fixture / "site");
    ASSERT_TRUE(files.ok());
    auto built = build_table(std::move(files).value(), {5, 1});
    ASSERT_TRUE(built.ok());
    const std::string source = emit_source(*built.value(), "demo_assets", "demo_assets.h");
    EXPECT_NE(source.find("const AssetTable& demo_assets()"), std::string::npos);
    EXPECT_EQ(source.find("??"), std::string::npos);  // no trigraph-like text from raw bytes
    std::size_t rows = 0;
    // Each table row begins with this text, so counting its occurrences counts rows. Searching
    // again from at + 1 moves past the match just counted.
    for (std::size_t at = source.find("{{k_paths + "); at != std::string::npos;
         at = source.find("{{k_paths + ", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 19u);
}

}  // namespace
}  // namespace ostrelle
