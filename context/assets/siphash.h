// SipHash with 128-bit output, written from the published algorithm (Aumasson and Bernstein).
// The asset table uses the 1-3 variant; the round counts are parameters so the published
// 2-4 test vectors can check the same code.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrelle {

struct Hash128 {
    std::uint64_t h1 = 0;  // the first output word
    std::uint64_t h2 = 0;  // the second output word
};

// Any thread; pure function.
Hash128 siphash_128(int compression_rounds, int finalization_rounds, std::uint64_t key0, std::uint64_t key1,
                    std::string_view bytes);

// The 64-bit output variant, only to check the shared core against the published 64-bit vectors.
std::uint64_t siphash_64(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                         std::uint64_t key1, std::string_view bytes);

inline Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    return siphash_128(1, 3, key0, key1, bytes);
}

}  // namespace ostrelle
