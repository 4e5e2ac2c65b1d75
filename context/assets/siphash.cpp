/*
 * Computes keyed SipHash values of a byte string, 64 or 128 bits wide. The message is absorbed as
 * little-endian 8-byte words into a four-word state, then finalization rounds run and the words
 * are folded together with XOR. The public functions choose only the round counts and the width.
 * Generated tables depend on siphash13_128 giving the same result at build time and at lookup.
 */
#include "siphash.h"

#include <bit>
#include <cstring>

namespace ostrelle {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    // The statement order matters, since later steps read words that earlier ones have just
    // changed.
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

    // Fixed round counts unroll; lookups hash on every request.
    template <int Count>
    void rounds() {
        for (int i = 0; i < Count; ++i) round();
    }

    // The word enters v3 before the rounds and v0 after them; both halves are part of the
    // algorithm.
    template <int CompressionRounds>
    void absorb(std::uint64_t word) {
        v3 ^= word;
        rounds<CompressionRounds>();
        v0 ^= word;
    }
};

// Little-endian read of up to eight bytes, whatever the host's byte order.
std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

std::uint64_t load_le_word(const unsigned char* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        // Copying avoids a misaligned read, as the text may start at any address.
        std::memcpy(&word, bytes, sizeof word);
        return word;
    } else {
        return load_le(bytes, 8);
    }
}

enum class OutputWidth { bits64, bits128 };

// Initialises the state and absorbs the whole message with its length byte; the 128-bit output
// perturbs v1 at the start.
template <int CompressionRounds>
SipState absorb_message(std::uint64_t key0, std::uint64_t key1, std::string_view bytes, OutputWidth width) {
    SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
               key1 ^ 0x7465646279746573ULL};
    // Makes the 128-bit variant start from a different state than the 64-bit one under the same
    // key.
    if (width == OutputWidth::bits128) s.v1 ^= 0xee;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // For 19 bytes this is 16: two full words, with 3 bytes left for the last word.
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t offset = 0; offset < full; offset += 8) s.absorb<CompressionRounds>(load_le_word(data + offset));
    // At most 7 bytes remain, so the top byte is free for the length modulo 256, here 0x13 for 19
    // bytes. This word is absorbed even when no bytes remain, so an empty message still gets one.
    const std::uint64_t last = load_le(data + full, bytes.size() - full) | (std::uint64_t{bytes.size() & 0xff} << 56);
    s.absorb<CompressionRounds>(last);
    return s;
}

template <int C, int D>
Hash128 hash_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    SipState s = absorb_message<C>(key0, key1, bytes, OutputWidth::bits128);
    Hash128 out;
    // The 64-bit form uses 0xff here instead.
    s.v2 ^= 0xee;
    s.rounds<D>();
    out.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    // The second half continues from the state that gave h1, so h1 must be taken before this
    // change.
    s.v1 ^= 0xdd;
    s.rounds<D>();
    out.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

template <int C, int D>
std::uint64_t hash_64(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    SipState s = absorb_message<C>(key0, key1, bytes, OutputWidth::bits64);
    s.v2 ^= 0xff;
    s.rounds<D>();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    return hash_128<1, 3>(key0, key1, bytes);
}

Hash128 siphash24_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    return hash_128<2, 4>(key0, key1, bytes);
}

std::uint64_t siphash24_64(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    return hash_64<2, 4>(key0, key1, bytes);
}

}  // namespace ostrelle
