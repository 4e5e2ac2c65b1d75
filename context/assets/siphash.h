// SipHash with 128-bit output, written from the published algorithm (Aumasson and Bernstein).
// The asset table uses the 1-3 variant; the 2-4 variants share the same core so the published
// 2-4 test vectors check it.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrelle {

struct Hash128 {
    std::uint64_t h1 = 0;  // the first output word
    std::uint64_t h2 = 0;  // the second output word
};

// Any thread; pure functions.
Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);
Hash128 siphash24_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);
std::uint64_t siphash24_64(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

}  // namespace ostrelle
