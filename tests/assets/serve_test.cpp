// The request handler over the fixture tables: fallbacks, log lines, types, headers and the
// answers for paths the table does not hold.
#include "asset_generator.h"
#include "fixture_dir.h"
#include "fixture_no_index_assets.h"
#include "fixture_site_assets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace ostrelle {
namespace {

namespace fs = std::filesystem;
using test::k_fixture;
constexpr std::string_view k_origin = "ostrelle://localhost";

// Reads the expected body from the fixture directory, so comparisons are made against the files on
// disk and not against the table under test. Binary mode keeps the bytes unchanged. A file that
// cannot be opened records a failure with its name, but EXPECT lets the helper go on, and the
// caller then gets an empty vector.
std::vector<std::uint8_t> fixture_file(std::string_view relative) {
    std::ifstream in(k_fixture / "site" / fs::path(relative), std::ios::binary);
    EXPECT_TRUE(in) << relative;
    // Stream buffer iterators take the raw bytes; a formatted read would skip whitespace.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Served {
    AssetResponse response;
    std::vector<std::string> log;
};

// Runs one request and keeps its log beside the answer. Each line arrives as a view and is copied
// into a string, so the log can be compared after the call whatever storage the view pointed to.
Served serve(const AssetTable& table, std::string_view path) {
    Served served;
    served.response = serve_asset(table, path, k_origin, [&](std::string_view line) { served.log.emplace_back(line); });
    return served;
}

TEST(ServeAsset, AnswersEachRequestWithTheRightFileAndType) {
    struct Case {
        std::string_view request;
        std::string_view served_file;
        std::string_view type;
    };
    // Each row names the request, the fixture file whose bytes must come back and the type. Paths
    // are percent-decoded before the lookup: "/%61uth/" becomes "/auth/" because %61 is "a", and
    // then reaches auth/index.html like the plain spelling. The type does not follow the extension
    // alone: clip.bin is expected as image/gif. A path that matches nothing gets index.html with
    // status 200, not an error.
    const Case cases[] = {
        {"/", "index.html", "text/html"},
        {"", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/auth", "auth/index.html", "text/html"},
        {"/auth/", "auth/index.html", "text/html"},
        {"/org-4711/app/my-day", "index.html", "text/html"},   // a client-side route
        {"/assets/entry-0000.js", "index.html", "text/html"},  // an outdated script name
        {"/assets/entry-3f2a.js", "assets/entry-3f2a.js", "text/javascript"},
        {"/assets/style-9c1d.css", "assets/style-9c1d.css", "text/css"},
        {"/site.webmanifest", "site.webmanifest", "text/html"},
        {"/browserconfig.xml", "browserconfig.xml", "text/html"},
        {"/robots.txt", "robots.txt", "text/plain"},
        {"/favicon-16x16.png", "favicon-16x16.png", "image/png"},
        {"/assets/display-bold.woff2", "assets/display-bold.woff2", "font/woff2"},
        {"/logo.svg", "logo.svg", "image/svg+xml"},
        {"/fake.svg", "fake.svg", "image/svg+xml"},
        {"/clip.bin", "clip.bin", "image/gif"},
        {"/.well-known/assetlinks.json", ".well-known/assetlinks.json", "application/json"},
        {"/docs/space%20name.txt", "docs/space name.txt", "text/plain"},
        {"/docs/%C3%BCn%C3%AF.txt", "docs/\xC3\xBCn\xC3\xAF.txt", "text/plain"},
        {"/%61uth/", "auth/index.html", "text/html"},
        {"/200", "200.html", "text/html"},
        {"/app/my-day/", "app/my-day/index.html", "text/html"},
        // Nothing outside the table is reachable, however the path is spelled.
        {"/../outside-secret.txt", "index.html", "text/html"},
        {"/%2e%2e/outside-secret.txt", "index.html", "text/html"},
        {"/assets/..%2Findex.html", "index.html", "text/html"},
    };
    for (const Case& c : cases) {
        // Adds the request to each failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.request);
        const Served served = serve(fixture_site_assets(), c.request);
        EXPECT_EQ(served.response.status, 200);
        EXPECT_EQ(served.response.body, fixture_file(c.served_file));
        // header() returns a pointer that is null when the header is absent, so the presence check
        // must stop the test before the next line dereferences it.
        ASSERT_NE(served.response.header("Content-Type"), nullptr);
        EXPECT_EQ(*served.response.header("Content-Type"), c.type);
        // Looked up in lower case here and in mixed case on the next line: header names have to
        // match without regard to case.
        ASSERT_NE(served.response.header("access-control-allow-origin"), nullptr);
        EXPECT_EQ(*served.response.header("Access-Control-Allow-Origin"), k_origin);
        EXPECT_EQ(served.response.header("Content-Security-Policy"), nullptr);
        // Content-Type and Access-Control-Allow-Origin are the whole set, so a header added to the
        // handler fails here until this count is changed too.
        EXPECT_EQ(served.response.headers.size(), 2u);
    }
}

TEST(ServeAsset, LogsEachFallbackBeforeTryingIt) {
    // No entry matches this path, so the whole chain is logged in order: the path with ".html",
    // the path with "/index.html", then the root index.html.
    const Served route = serve(fixture_site_assets(), "/org-4711/app/my-day");
    EXPECT_EQ(route.log, (std::vector<std::string>{
                             "Asset `org-4711/app/my-day` not found; fallback to org-4711/app/my-day.html",
                             "Asset `org-4711/app/my-day` not found; fallback to org-4711/app/my-day/index.html",
                             "Asset `org-4711/app/my-day` not found; fallback to index.html",
                         }));
    // The chain ends at the first hit: auth.html is missing, auth/index.html exists, so the third
    // line is not written. The logged name has lost its slashes at both ends.
    EXPECT_EQ(serve(fixture_site_assets(), "/auth/").log,
              (std::vector<std::string>{"Asset `auth` not found; fallback to auth.html",
                                        "Asset `auth` not found; fallback to auth/index.html"}));
    EXPECT_EQ(serve(fixture_site_assets(), "/200").log,
              (std::vector<std::string>{"Asset `200` not found; fallback to 200.html"}));
    // An exact match needs no fallback and therefore logs nothing.
    EXPECT_TRUE(serve(fixture_site_assets(), "/robots.txt").log.empty());
    // Without a log sink the answer is the same.
    EXPECT_EQ(serve_asset(fixture_site_assets(), "/auth", k_origin).body, fixture_file("auth/index.html"));
}

TEST(ServeAsset, WithoutAnIndexAnswers500WithTheRequestedPath) {
    // The table has no index.html, so the last fallback fails as well and the request ends in a
    // 500. The trailing slash in the request must be gone from the error text below.
    const Served missing = serve(fixture_no_index_assets(), "/org-4711/app/my-day/");
    EXPECT_EQ(missing.response.status, 500);
    EXPECT_EQ(text_of(missing.response.body), "asset not found: org-4711/app/my-day");
    EXPECT_EQ(*missing.response.header("Content-Type"), "text/plain");
    EXPECT_EQ(*missing.response.header("Access-Control-Allow-Origin"), k_origin);
    // The attempt at index.html is logged before it is known to fail, which makes three lines even
    // though nothing was found.
    EXPECT_EQ(missing.log.size(), 3u);
    // The same table still serves what it has, through the ".html" fallback.
    const Served about = serve(fixture_no_index_assets(), "/about");
    EXPECT_EQ(about.response.status, 200);
    EXPECT_EQ(text_of(about.response.body), "<!doctype html><body>about</body>\n");
}

// Mutates one byte of a stored path until the result lands on that path's own slot, so the
// final byte-for-byte comparison is the only thing that can tell them apart.
TEST(ServeAsset, PathOneByteAwayIsAbsentEvenInTheSameSlot) {
    const AssetTable& table = fixture_site_assets();
    const auto& map = table.assets;
    // Repeats the slot computation from the table's own parts: hash the path, pick a displacement
    // by g modulo the number of displacements, then map the hash to one of the entries. It has to
    // stay in step with the lookup in find().
    auto slot_of = [&](std::string_view path) {
        const HashParts parts = hash_parts(map.hash_key, path);
        return displaced_slot(parts, map.displacements[parts.g % map.displacements.size()],
                              static_cast<std::uint32_t>(map.entries.size()));
    };
    const std::string stored = "/assets/entry-3f2a.js";
    const std::uint32_t target = slot_of(stored);
    // Proves that slot_of agrees with the real layout. Without this check a twin could be searched
    // for in the wrong slot and the test would show nothing.
    ASSERT_EQ(map.entries[target].path, stored);
    std::string twin;
    // Starts at 1 to keep the leading slash. The path has 21 characters, so the search covers 20
    // positions with 256 values each, 5,120 candidates at most, and both loops end at the first
    // twin.
    for (std::size_t at = 1; at < stored.size() && twin.empty(); ++at) {
        for (int value = 0; value < 256 && twin.empty(); ++value) {
            std::string candidate = stored;
            candidate[at] = static_cast<char>(value);
            // One of the 256 values reproduces the stored path itself, which shares the slot
            // trivially and must not count.
            if (candidate != stored && slot_of(candidate) == target) twin = candidate;
        }
    }
    // An empty twin would also be absent from the table, so the checks below would pass without
    // testing the comparison.
    ASSERT_FALSE(twin.empty()) << "no one-byte twin shares the slot";
    EXPECT_EQ(map.find(twin), nullptr);
    EXPECT_EQ(read_asset(table, twin), std::nullopt);
    // Longer and shorter by one byte are absent too.
    EXPECT_EQ(map.find(stored + "x"), nullptr);
    EXPECT_EQ(map.find(stored.substr(0, stored.size() - 1)), nullptr);
}

TEST(ServeAsset, CorruptStreamCountsAsAbsent) {
    auto files = collect_files(k_fixture / "site");
    ASSERT_TRUE(files.ok());
    auto built_result = build_table(std::move(files).value(), {5, 1});
    ASSERT_TRUE(built_result.ok());
    // A reference into the object held by built_result, which must stay alive for the rest of the
    // test.
    BuiltTable& built = *built_result.value();
    const StoredAsset* entry = built.table().assets.find("/assets/style-9c1d.css");
    ASSERT_NE(entry, nullptr);
    // The entry points into the contiguous entries array, so the pointer difference is its slot
    // number. blob_at_slot then translates the slot into the index that replace_blob expects.
    const std::size_t slot = static_cast<std::size_t>(entry - built.table().assets.entries.data());
    const std::size_t blob = built.blob_at_slot()[slot];
    // A copy, not a reference: replace_blob overwrites the stored blob, and the intact bytes are
    // needed to build the damaged variants and to restore the entry at the end.
    const std::vector<std::uint8_t> good = built.blobs()[blob];

    std::vector<std::vector<std::uint8_t>> damaged;
    damaged.emplace_back();                              // empty
    damaged.emplace_back(good.begin(), good.end() - 1);  // truncated
    damaged.push_back(good);
    damaged.back().push_back(0x00);  // trailing bytes after the stream
    damaged.push_back(good);
    damaged.back()[0] = 0xFF;                                // an invalid window size
    damaged.push_back(std::vector<std::uint8_t>(64, 0xFF));  // noise
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        // Each round overwrites the same blob, so the variants do not build on each other. The
        // entry stays in the table, yet reading it yields nothing and the request falls through to
        // index.html with status 200.
        built.replace_blob(blob, damaged[i]);
        EXPECT_EQ(read_asset(built.table(), "/assets/style-9c1d.css"), std::nullopt);
        const AssetResponse response = serve_asset(built.table(), "/assets/style-9c1d.css", k_origin);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, fixture_file("index.html"));
    }
    // Putting the intact bytes back makes the same path readable again, which shows that the
    // damage caused the misses and not the act of replacing.
    built.replace_blob(blob, good);
    EXPECT_EQ(read_asset(built.table(), "/assets/style-9c1d.css"), fixture_file("assets/style-9c1d.css"));
}

TEST(ServeAsset, ManyThreadsServeAtOnce) {
    const std::vector<std::uint8_t> auth = fixture_file("auth/index.html");
    const std::vector<std::uint8_t> index = fixture_file("index.html");
    std::vector<std::thread> threads;
    // The workers count mismatches in an atomic and leave the assertion to the main thread, so 800
    // requests (4 threads of 200) end in a single check.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The parity of i + t makes neighbouring threads ask for different files in the
                // same iteration: at i = 0 threads 0 and 2 request "/auth/" while 1 and 3 request
                // "/x", which falls back to index.html.
                const bool pick_auth = (i + t) % 2 == 0;
                const AssetResponse response =
                    serve_asset(fixture_site_assets(), pick_auth ? "/auth/" : "/x", k_origin);
                if (response.body != (pick_auth ? auth : index)) ++wrong;
            }
        });
    }
    // Joining comes before the counter is read and before the vectors the threads use by reference
    // go out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ServeAsset, LargeFileDecodesAcrossManyWorkBuffers) {
    std::vector<std::uint8_t> large(300'000);
    std::uint32_t state = 1;
    // A linear congruential generator with a fixed seed gives the same noise in every run; the
    // unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of such a
    // generator repeat after short periods. The first state is 1103527590, which gives the byte
    // 65. Noise hardly compresses, so the stored stream stays large as well.
    for (auto& byte : large) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    auto built = build_table({SourceFile{"/index.html", large}}, {5, 1});
    ASSERT_TRUE(built.ok());
    const AssetResponse response = serve_asset(built.value()->table(), "/", k_origin);
    EXPECT_EQ(response.body, large);
}

}  // namespace
}  // namespace ostrelle
