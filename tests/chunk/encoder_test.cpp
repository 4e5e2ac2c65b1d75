/*
 * Checks the Ogg Vorbis encoder by reading its output back with independent decoders. Synthetic
 * sine waves go through compress_to_ogg; the bytes then go either to decode_ogg, which yields
 * samples, rate and channel count, or to read_pages, which exposes the page structure and the
 * stream serial. Separate tests cover the float to 16-bit conversion, an empty segment and
 * parameters the encoder must refuse. The serial test depends on the wall clock and on the C
 * library's rand, so it reseeds that shared generator.
 */
#include "chunk_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <numbers>
#include <thread>

#include "ogg_reader.h"

namespace ostrelle {
namespace {

using testing::decode_ogg;
using testing::read_pages;

// Produces interleaved samples in which channel ch carries hz * (ch + 1), so with 330 Hz in stereo
// the right channel holds 660 Hz and swapped channels would not go unnoticed. The size counts
// samples, not frames: 1.5 s at 48000 Hz in stereo is 72,000 frames and 144,000 floats.
std::vector<float> sine(double hz, std::uint64_t rate, std::uint16_t channels, double seconds, float amplitude = 0.5f) {
    std::size_t frames = static_cast<std::size_t>(seconds * static_cast<double>(rate));
    std::vector<float> out(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint16_t ch = 0; ch < channels; ++ch)
            out[f * channels + ch] =
                amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * (ch + 1) * static_cast<double>(f) /
                                                        static_cast<double>(rate)));
    return out;
}

// Pearson correlation of two equally long runs.
double correlation(std::span<const float> a, std::span<const float> b) {
    // The means are needed first because the sums below work on deviations from them. The loops
    // are bounded by the length of a, so b must be at least as long.
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // Dividing by both spreads cancels the scale, so a uniform change in volume does not lower the
    // result. An empty or constant run gives 0/0, a NaN, which fails any "greater than" check.
    return sab / std::sqrt(saa * sbb);
}

TEST(Pcm16Conversion, FollowsTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        std::int16_t out;
    };
    // The scale is 32767 in both directions, so the lowest result is -32767 and not -32768. 0.5
    // scales to 16383.5 and rounds away from zero to 16384. Values beyond ±1 and infinities are
    // clamped, and NaN ends at the lower limit.
    const Case cases[] = {
        {1.5f, 32767},
        {-1.5f, -32767},
        {0.5f, 16384},
        {-0.5f, -16384},
        {nan, -32767},
        {-1.0f, -32767},
        {1.0f, 32767},
        {0.0f, 0},
        {inf, 32767},
        {-inf, -32767},
        {-0.0f, 0},
        // 1/65534 scales to exactly 0.5 in single precision: a half rounds away from zero.
        {1.0f / 65534.0f, 1},
        {-1.0f / 65534.0f, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(float_to_pcm16(c.in), c.out) << "input " << c.in;
}

TEST(CompressToOgg, DecodesToTheSameShape) {
    struct Case {
        std::uint64_t rate;
        std::uint16_t channels;
        double seconds;
    };
    for (Case c :
         {Case{48000, 1, 1.0}, Case{48000, 2, 1.5}, Case{44100, 2, 0.3}, Case{16000, 1, 3.0}, Case{44100, 3, 0.5}}) {
        auto samples = sine(440, c.rate, c.channels, c.seconds);
        auto file = compress_to_ogg(samples, c.rate, c.channels);
        ASSERT_TRUE(file.ok()) << file.error().message;
        auto decoded = decode_ogg(file.value());
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.channels, c.channels);
        EXPECT_EQ(decoded.sample_rate, static_cast<long>(c.rate));
        // The count must match exactly although Vorbis codes in blocks: 0.3 s at 44100 Hz in
        // stereo is 13,230 frames, so 26,460 samples have to come back without padding.
        EXPECT_EQ(decoded.samples.size(), samples.size()) << c.rate << " Hz, " << c.channels << " ch";
    }
}

TEST(CompressToOgg, SineSurvivesTheRoundTrip) {
    auto samples = sine(330, 48000, 2, 2.0, 0.8f);
    auto file = compress_to_ogg(samples, 48000, 2);
    ASSERT_TRUE(file.ok());
    auto decoded = decode_ogg(file.value());
    // Must stop the test on a mismatch, since correlation indexes both runs by the length of the
    // first.
    ASSERT_EQ(decoded.samples.size(), samples.size());
    // Vorbis is lossy, so the waveform's shape is compared and not the single samples.
    EXPECT_GT(correlation(samples, decoded.samples), 0.95);
}

TEST(CompressToOgg, PageStructure) {
    auto file = compress_to_ogg(sine(440, 48000, 1, 1.0), 48000, 1);
    ASSERT_TRUE(file.ok());
    const auto& bytes = file.value();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OggS");

    auto pages = read_pages(bytes);
    // Stops the test before pages[1] is read below.
    ASSERT_GE(pages.size(), 3u);
    // The first page holds the identification header and nothing else.
    EXPECT_TRUE(pages.front().bos);
    EXPECT_EQ(pages.front().packets_completed, 1);
    // The identification header has a fixed size: type byte, "vorbis" and 23 bytes of parameters
    // make 30.
    ASSERT_EQ(pages.front().body.size(), 30u);
    EXPECT_EQ(pages.front().body[0], 1);
    EXPECT_EQ(std::string(pages.front().body.begin() + 1, pages.front().body.begin() + 7), "vorbis");
    // The second page starts with the comment header; only the last page ends the stream.
    EXPECT_EQ(pages[1].body[0], 3);
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_FALSE(pages[i].eos) << "page " << i;
    EXPECT_TRUE(pages.back().eos);
    for (const auto& page : pages) EXPECT_EQ(page.serial, pages.front().serial);
}

TEST(CompressToOgg, EmptySegmentIsACompleteFile) {
    // No samples must still give the headers and a closing page, so that a decoder opens the file
    // and reports zero samples rather than an error.
    auto file = compress_to_ogg({}, 48000, 2);
    ASSERT_TRUE(file.ok());
    auto pages = read_pages(file.value());
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(pages.front().bos);
    EXPECT_TRUE(pages.back().eos);
    auto decoded = decode_ogg(file.value());
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.samples.size(), 0u);
}

TEST(CompressToOgg, SerialNumberIsTheFirstRandOfThisSecond) {
    // Retry across a second boundary rather than depend on timing.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::time_t before = std::time(nullptr);
        auto first = compress_to_ogg(sine(440, 48000, 1, 0.1), 48000, 1);
        std::vector<std::uint8_t> second_bytes;
        // The second file is encoded on a fresh thread with another pitch and channel count; it
        // must still get the same serial, so neither the thread nor the audio may influence it.
        // The join guarantees that the bytes are complete and that the time read next lies after
        // both encodings.
        std::thread other([&] { second_bytes = compress_to_ogg(sine(220, 48000, 2, 0.1), 48000, 2).value(); });
        other.join();
        std::time_t after = std::time(nullptr);
        // Equal readings before and after prove that both files were made in that second, so its
        // number is the seed to compare with.
        if (before != after) continue;
        std::srand(static_cast<unsigned>(before));
        int expected = std::rand();
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(read_pages(first.value()).front().serial, expected);
        EXPECT_EQ(read_pages(second_bytes).front().serial, expected);
        std::srand(static_cast<unsigned>(before + 1));
        EXPECT_NE(std::rand(), expected) << "the next second seeds another serial";
        return;
    }
    FAIL() << "could not stay within one second";
}

TEST(CompressToOgg, RefusedEncodersReturnNoBytes) {
    struct Case {
        std::uint64_t rate;
        std::uint16_t channels;
    };
    // Vorbis stores the channel count in one byte, so 256 is the first count that does not fit.
    // Zero channels, a zero rate and the largest 64-bit rate must be refused as well.
    for (Case c : {Case{48000, 0}, Case{0, 2}, Case{48000, 256}, Case{48000, 65535},
                   Case{std::numeric_limits<std::uint64_t>::max(), 2}}) {
        auto file = compress_to_ogg(sine(440, 48000, 1, 0.1), c.rate, c.channels);
        ASSERT_FALSE(file.ok()) << c.rate << " Hz, " << c.channels << " ch";
        // rfind with position 0 can match just at the start, which makes this a prefix test. The
        // next line requires some detail after the prefix.
        EXPECT_EQ(file.error().message.rfind("Failed to create Vorbis encoder", 0), 0u) << file.error().message;
        EXPECT_GT(file.error().message.size(), std::string("Failed to create Vorbis encoder").size());
    }
}

}  // namespace
}  // namespace ostrelle
