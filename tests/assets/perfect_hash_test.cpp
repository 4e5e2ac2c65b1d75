// The perfect-hash layout: it must place any set of distinct keys, and the reader's lookup must
// find each key in the slot the builder gave it.
#include "perfect_hash_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

// The path member is all that the map needs from an entry type here.
struct Keyed {
    std::string_view path;
};

// The set drops repeats, so the loop runs until there are count distinct paths, returned in sorted
// order. A fixed seed repeats the same paths with the same standard library; the distributions may
// differ between libraries.
std::vector<std::string> random_paths(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::set<std::string> unique;
    while (unique.size() < count) {
        std::string path = "/";
        // All byte values can occur, so keys may contain zero bytes and invalid UTF-8.
        for (int i = length(random); i > 0; --i) path.push_back(static_cast<char>(byte(random)));
        unique.insert(path);
    }
    return {unique.begin(), unique.end()};
}

// Lays out the keys, then checks every key is found at its own slot through the reader's lookup.
void expect_every_key_resolves(const std::vector<std::string>& paths, std::uint64_t seed) {
    const std::vector<std::string_view> keys(paths.begin(), paths.end());
    auto layout = build_perfect_hash(keys, seed);
    ASSERT_TRUE(layout.ok()) << layout.error().message;
    // There is one displacement per group of five keys, rounded up: 5 paths give 9 / 5 = 1, 6 give
    // 2 and 11 give 3.
    EXPECT_EQ(layout.value().displacements.size(), (paths.size() + 4) / 5);
    ASSERT_EQ(layout.value().key_at_slot.size(), paths.size());
    std::vector<Keyed> entries;
    // key_at_slot holds the index of the key for each slot, so the entries are appended in slot
    // order, as the lookup expects.
    for (std::uint32_t key : layout.value().key_at_slot) entries.push_back(Keyed{keys[key]});
    const PerfectHashMap<Keyed> map{layout.value().hash_key, layout.value().displacements, entries};
    for (const std::string& path : paths) {
        const Keyed* found = map.find(path);
        // The message gives the length because random keys may not be printable. A failed
        // assertion leaves only this helper, not the calling test.
        ASSERT_NE(found, nullptr) << "missing " << path.size() << "-byte key";
        EXPECT_EQ(found->path, path);
    }
}

TEST(PerfectHash, PlacesSetsOfEverySize) {
    // The small sizes lie around the step from one displacement to two, between 5 and 6 keys.
    for (std::size_t count : {1u, 2u, 4u, 5u, 6u, 11u, 187u, 1000u}) {
        // Failures are reported at lines in the helper, so the trace tells which size was running.
        SCOPED_TRACE(count);
        expect_every_key_resolves(random_paths(count, static_cast<std::uint32_t>(count)), 7);
    }
}

TEST(PerfectHash, PlacesTenThousandRandomPaths) { expect_every_key_resolves(random_paths(10'000, 99), 1); }

TEST(PerfectHash, PlacesPathsThatShareLongPrefixes) {
    std::vector<std::string> paths;
    // All 2000 keys share their first 14 bytes and differ only in the number, so the hash must
    // spread nearly equal input.
    for (int i = 0; i < 2000; ++i) paths.push_back("/assets/chunk-" + std::to_string(i) + ".js");
    expect_every_key_resolves(paths, 3);
}

TEST(PerfectHash, SameKeysAndSeedGiveTheSameLayout) {
    const auto paths = random_paths(300, 5);
    const std::vector<std::string_view> keys(paths.begin(), paths.end());
    auto first = build_perfect_hash(keys, 11);
    auto second = build_perfect_hash(keys, 11);
    ASSERT_TRUE(first.ok() && second.ok());
    // A lookup needs the builder's hash key, so the layout repeats only if both the key and the
    // slots do.
    EXPECT_EQ(first.value().hash_key, second.value().hash_key);
    EXPECT_EQ(first.value().key_at_slot, second.value().key_at_slot);
}

TEST(PerfectHash, EmptySetHasNoPairsAndFindsNothing) {
    auto layout = build_perfect_hash({}, 1);
    ASSERT_TRUE(layout.ok());
    EXPECT_TRUE(layout.value().displacements.empty());
    const PerfectHashMap<Keyed> map{layout.value().hash_key, {}, {}};
    EXPECT_EQ(map.find("/index.html"), nullptr);
    EXPECT_EQ(map.find(""), nullptr);
}

TEST(PerfectHash, RefusesDuplicateKeys) {
    // Equal keys hash alike under every hash key, so no layout could separate them. The repeats
    // are not neighbours here, so comparing adjacent input would miss them.
    const std::vector<std::string_view> keys{"/a", "/b", "/a"};
    auto layout = build_perfect_hash(keys, 1);
    ASSERT_FALSE(layout.ok());
    EXPECT_NE(layout.error().message.find("duplicate"), std::string::npos);
}

}  // namespace
}  // namespace ostrelle
