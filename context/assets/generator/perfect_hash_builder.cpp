/*
 * Searches by trial for a hash key and one displacement pair per bucket that together send n
 * distinct texts to n different slots. Each draw takes the next hash key from the seeded
 * generator, hashes the texts, groups them into buckets and places whole buckets into one shared
 * slot array. A bucket that finds no pair ends the attempt, and the next draw starts again with
 * empty slots. Slots come from the same displaced_slot that PerfectHashMap::find calls, so layout
 * and lookup agree.
 */
#include "perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>

namespace ostrelle {
namespace {

// Distinct keys always succeed within a few draws; the cap only bounds a broken input.
constexpr int k_max_key_draws = 1000;
// Marks a free slot, so a key index must stay below this value.
constexpr std::uint32_t k_no_key = UINT32_MAX;

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// One attempt's working state: which slots are claimed, and a per-try stamp that catches two
// keys of the same bucket landing on the same slot without clearing an array per try.
struct Placement {
    std::vector<std::uint32_t> key_at_slot;
    std::vector<std::uint64_t> try_stamp;
    std::uint64_t current_try = 0;
};

// Only tests the pair and claims nothing, so a failed try leaves key_at_slot as it was.
bool bucket_fits(const std::vector<std::uint32_t>& bucket, const std::vector<HashParts>& parts, Displacement pair,
                 Placement& placement) {
    const auto entry_count = static_cast<std::uint32_t>(placement.key_at_slot.size());
    // Stamps start at 0 and the first try is 1, so an untouched slot never looks taken by the
    // current try.
    ++placement.current_try;
    for (std::uint32_t key : bucket) {
        const std::uint32_t slot = displaced_slot(parts[key], pair, entry_count);
        if (placement.key_at_slot[slot] != k_no_key || placement.try_stamp[slot] == placement.current_try) return false;
        placement.try_stamp[slot] = placement.current_try;
    }
    return true;
}

// Tries up to n * n pairs and claims slots only once the whole bucket fits. With n = 5, f1 = 3, f2
// = 4 and pair {1, 2}, the slot is (2 + 3 * 1 + 4) % 5 = 4. An empty bucket accepts {0, 0}.
std::optional<Displacement> place_bucket(const std::vector<std::uint32_t>& bucket, const std::vector<HashParts>& parts,
                                         Placement& placement) {
    const auto entry_count = static_cast<std::uint32_t>(placement.key_at_slot.size());
    for (std::uint32_t d1 = 0; d1 < entry_count; ++d1) {
        for (std::uint32_t d2 = 0; d2 < entry_count; ++d2) {
            const Displacement pair{d1, d2};
            if (!bucket_fits(bucket, parts, pair, placement)) continue;
            for (std::uint32_t key : bucket) placement.key_at_slot[displaced_slot(parts[key], pair, entry_count)] = key;
            return pair;
        }
    }
    return std::nullopt;
}

// One attempt with one hash key; absent when some bucket finds no pair.
std::optional<PerfectHashLayout> try_layout(std::span<const std::string_view> keys, std::uint64_t hash_key) {
    // Rounds up: 11 keys give 15 / 5 = 3 buckets. No keys give no buckets, and the modulo below is
    // then never reached.
    const std::size_t bucket_count = (keys.size() + 4) / 5;
    std::vector<HashParts> parts;
    parts.reserve(keys.size());
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        parts.push_back(hash_parts(hash_key, keys[i]));
        buckets[parts.back().g % bucket_count].push_back(static_cast<std::uint32_t>(i));
    }
    // Largest bucket first; equal sizes keep bucket order.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A large bucket needs several free slots under one pair, which is easiest while the table is
    // still empty.
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    Placement placement{std::vector<std::uint32_t>(keys.size(), k_no_key), std::vector<std::uint64_t>(keys.size(), 0)};
    PerfectHashLayout layout{hash_key, std::vector<Displacement>(bucket_count), {}, 0};
    for (std::size_t bucket : order) {
        auto pair = place_bucket(buckets[bucket], parts, placement);
        if (!pair) return std::nullopt;
        layout.displacements[bucket] = *pair;
    }
    // Each key claimed its own slot and there are as many slots as keys, so no k_no_key is left.
    layout.key_at_slot = std::move(placement.key_at_slot);
    return layout;
}

}  // namespace

Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys, std::uint64_t seed) {
    // Equal texts hash alike under any key and would collide in every draw, so they are refused
    // before the search.
    const std::unordered_set<std::string_view> distinct(keys.begin(), keys.end());
    if (distinct.size() != keys.size()) return make_error("Failed to build perfect hash: duplicate key");
    std::uint64_t state = seed;
    for (int draw = 1; draw <= k_max_key_draws; ++draw) {
        if (auto layout = try_layout(keys, splitmix64(state))) {
            layout->keys_drawn = draw;
            return std::move(*layout);
        }
    }
    return make_error("Failed to build perfect hash: no hash key found in " + std::to_string(k_max_key_draws) +
                      " draws");
}

}  // namespace ostrelle
