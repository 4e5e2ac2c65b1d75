// The perfect-hash scheme shared by the generator and the reader: one SipHash-1-3 of the key text,
// one displacement pair, one slot.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "siphash.h"

namespace ostrelle {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

struct HashParts {
    std::uint32_t g = 0;   // picks the displacement pair
    std::uint32_t f1 = 0;  // scaled by d1
    std::uint32_t f2 = 0;  // added as is
};

inline HashParts hash_parts(std::uint64_t hash_key, std::string_view text) {
    const Hash128 h = siphash13_128(0, hash_key, text);
    return HashParts{static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                     static_cast<std::uint32_t>(h.h2)};
}

// The sum wraps at 2^32 by unsigned arithmetic before it is reduced to the entry count.
inline std::uint32_t displaced_slot(const HashParts& parts, const Displacement& pair, std::uint32_t entry_count) {
    return (pair.d2 + parts.f1 * pair.d1 + parts.f2) % entry_count;
}

// A read-only map from path text to Entry (which has a `path` member), laid out by the generator.
// Any thread; lookups never allocate.
template <typename Entry>
struct PerfectHashMap {
    std::uint64_t hash_key = 0;
    std::span<const Displacement> displacements;
    std::span<const Entry> entries;

    const Entry* find(std::string_view path) const {
        if (displacements.empty() || entries.empty()) return nullptr;
        const HashParts parts = hash_parts(hash_key, path);
        // 32-bit remainders: both counts fit, and a 64-bit division costs several times more.
        const Displacement& pair = displacements[parts.g % static_cast<std::uint32_t>(displacements.size())];
        const Entry& entry = entries[displaced_slot(parts, pair, static_cast<std::uint32_t>(entries.size()))];
        return entry.path == path ? &entry : nullptr;
    }
};

}  // namespace ostrelle
