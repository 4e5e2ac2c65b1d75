#include "siphash.h"

#include <bit>

namespace ostrelle {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count) {
        for (int i = 0; i < count; ++i) round();
    }

    void absorb(std::uint64_t word, int compression_rounds) {
        v3 ^= word;
        rounds(compression_rounds);
        v0 ^= word;
    }
};

// Little-endian read of up to eight bytes, whatever the host's byte order.
std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

// Initialises the state and absorbs the whole message with its length byte; `wide` selects the
// 128-bit output, which perturbs v1 at the start.
SipState absorb_message(int compression_rounds, std::uint64_t key0, std::uint64_t key1, std::string_view bytes,
                        bool wide) {
    SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
               key1 ^ 0x7465646279746573ULL};
    if (wide) s.v1 ^= 0xee;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t offset = 0; offset < full; offset += 8) s.absorb(load_le(data + offset, 8), compression_rounds);
    const std::uint64_t last = load_le(data + full, bytes.size() - full) | (std::uint64_t{bytes.size() & 0xff} << 56);
    s.absorb(last, compression_rounds);
    return s;
}

}  // namespace

Hash128 siphash_128(int compression_rounds, int finalization_rounds, std::uint64_t key0, std::uint64_t key1,
                    std::string_view bytes) {
    SipState s = absorb_message(compression_rounds, key0, key1, bytes, true);
    Hash128 out;
    s.v2 ^= 0xee;
    s.rounds(finalization_rounds);
    out.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    s.v1 ^= 0xdd;
    s.rounds(finalization_rounds);
    out.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

std::uint64_t siphash_64(int compression_rounds, int finalization_rounds, std::uint64_t key0, std::uint64_t key1,
                         std::string_view bytes) {
    SipState s = absorb_message(compression_rounds, key0, key1, bytes, false);
    s.v2 ^= 0xff;
    s.rounds(finalization_rounds);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace ostrelle
