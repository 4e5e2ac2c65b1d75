// Lays out a perfect-hash map for a set of distinct key texts (build time only).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "perfect_hash.h"

namespace ostrelle {

struct PerfectHashLayout {
    std::uint64_t hash_key = 0;
    std::vector<Displacement> displacements;  // ceil(n / 5) pairs
    std::vector<std::uint32_t> key_at_slot;   // key_at_slot[slot] = index of the key stored there
    int keys_drawn = 0;                       // how many hash keys were tried
};

// Draws hash keys from a generator seeded with `seed` until every bucket finds a displacement
// pair, so the same keys and seed always give the same layout. Fails on duplicate keys.
Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys, std::uint64_t seed);

}  // namespace ostrelle
