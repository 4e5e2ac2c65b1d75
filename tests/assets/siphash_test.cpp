// SipHash checked against the published vectors: key 00..0f, message 00, 01, ... of each length.
#include "siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace ostrelle {
namespace {

// The 16 key bytes 00 to 0f read as two little-endian words: byte 00 is the lowest byte of this
// word and byte 08 the lowest of the next.
constexpr std::uint64_t k_key0 = 0x0706050403020100ULL;
constexpr std::uint64_t k_key1 = 0x0f0e0d0c0b0a0908ULL;

// Length 3 gives the bytes 00 01 02. From length 1 on the message begins with a zero byte, so it
// has to be passed with its length and not as a C string.
std::string counting_message(std::size_t length) {
    std::string message;
    for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>(i));
    return message;
}

// Lays the hash out in the byte order of the published vectors: h1 fills bytes 0 to 7 and h2 bytes
// 8 to 15, lowest byte first. Shifting makes this independent of the host's byte order. An h1 of
// 0xe6a825ba047f81a3 gives a3 81 7f 04 ba 25 a8 e6, the start of the first row below.
std::array<std::uint8_t, 16> as_le_bytes(const Hash128& hash) {
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(hash.h1 >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(hash.h2 >> (8 * i));
    }
    return bytes;
}

TEST(SipHash, MatchesPublishedSipHash24With128BitOutput) {
    // The reference implementation's vectors_sip128, lengths 0 to 8 (tail only, then one whole block).
    const std::array<std::array<std::uint8_t, 16>, 9> expected{{
        {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93},
        {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45},
        {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff, 0xe4},
        {0x9c, 0x70, 0xb6, 0x0c, 0x52, 0x67, 0xa9, 0x4e, 0x5f, 0x33, 0xb6, 0xb0, 0x29, 0x85, 0xed, 0x51},
        {0xf8, 0x81, 0x64, 0xc1, 0x2d, 0x9c, 0x8f, 0xaf, 0x7d, 0x0f, 0x6e, 0x7c, 0x7b, 0xcd, 0x55, 0x79},
        {0x13, 0x68, 0x87, 0x59, 0x80, 0x77, 0x6f, 0x88, 0x54, 0x52, 0x7a, 0x07, 0x69, 0x0e, 0x96, 0x27},
        {0x14, 0xee, 0xca, 0x33, 0x8b, 0x20, 0x86, 0x13, 0x48, 0x5e, 0xa0, 0x30, 0x8f, 0xd7, 0xa1, 0x5e},
        {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39},
        {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4},
    }};
    // The index is also the message length, so the rows must stay in order of length.
    for (std::size_t length = 0; length < expected.size(); ++length) {
        EXPECT_EQ(as_le_bytes(siphash24_128(k_key0, k_key1, counting_message(length))), expected[length])
            << "length " << length;
    }
}

// The lengths cover the block boundaries: 0, 1 and 7 have a tail only, 8 is exactly one block, 15
// is one block and a tail of 7, and 63 is seven blocks and a tail of 7.
TEST(SipHash, MatchesPublishedSipHash24With64BitOutput) {
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    // From the reference vectors_sip64 and the paper's worked example (15 bytes).
    for (const Case& c :
         {Case{0, 0x726fdb47dd0e0e31ULL}, Case{1, 0x74f839c593dc67fdULL}, Case{7, 0xab0200f58b01d137ULL},
          Case{8, 0x93f5f5799a932462ULL}, Case{15, 0xa129ca6149be45e5ULL}, Case{63, 0x958a324ceb064572ULL}}) {
        EXPECT_EQ(siphash24_64(k_key0, k_key1, counting_message(c.length)), c.expected) << "length " << c.length;
    }
}

TEST(SipHash, MatchesPublishedSipHash13With128BitOutput) {
    // These bytes are written in decimal, unlike the tables above; 231 is 0xe7.
    const std::array<std::uint8_t, 16> expected{231, 126, 188, 178, 39,  136, 165, 190,
                                                253, 98,  219, 106, 221, 48,  48,  1};
    EXPECT_EQ(as_le_bytes(siphash13_128(k_key0, k_key1, "")), expected);
}

TEST(SipHash, EveryByteAndTheLengthChangeTheHash) {
    // The variants differ from this base in one thing each: the last byte dropped, the last byte
    // changed, or the second key word changed.
    const Hash128 base = siphash13_128(0, 42, "/index.html");
    EXPECT_NE(as_le_bytes(base), as_le_bytes(siphash13_128(0, 42, "/index.htm")));
    EXPECT_NE(as_le_bytes(base), as_le_bytes(siphash13_128(0, 42, "/index.htmL")));
    EXPECT_NE(as_le_bytes(base), as_le_bytes(siphash13_128(0, 43, "/index.html")));
    // SipHash fills the last block with zeros, so a single zero byte and the empty message differ
    // there just in the length byte. Equal hashes would mean that the length is not mixed in.
    EXPECT_NE(as_le_bytes(siphash13_128(0, 42, std::string(1, '\0'))), as_le_bytes(siphash13_128(0, 42, "")));
}

}  // namespace
}  // namespace ostrelle
