// Encoder speed against oggenc (the same libvorbis) on the same PCM, and payload serialisation rate.
// Prints one line per figure; the ratios are the figures to watch. Only the serialisation rate has a
// number to meet (300 MB/s); the program exits 1 when it is missed or oggenc cannot run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio_event.h"
#include "chunk_encoder.h"
#include "verdicts.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kRate = 48000;
constexpr double kSeconds = 60.0;
constexpr int kRounds = 3;

// Voiced syllables: a wandering pitch with harmonics, a 4 Hz envelope, breath noise between.
std::vector<float> speech_like(std::uint16_t channels) {
    std::mt19937 noise_source(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const std::size_t frames = static_cast<std::size_t>(kSeconds * kRate);
    std::vector<float> out(frames * channels);
    double phase = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        double t = static_cast<double>(f) / kRate;
        double pitch = 140 + 30 * std::sin(2 * std::numbers::pi * 0.3 * t);
        phase += 2 * std::numbers::pi * pitch / kRate;
        double envelope = std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t));
        double voiced = 0;
        for (int h = 1; h <= 8; ++h) voiced += std::sin(h * phase) / h;
        float sample = static_cast<float>(0.25 * envelope * voiced);
        for (std::uint16_t ch = 0; ch < channels; ++ch)
            out[f * channels + ch] = sample * (ch ? 0.8f : 1.0f) + noise(noise_source);
    }
    return out;
}

template <typename F>
double best_seconds(F&& run) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void compare_with_oggenc(std::uint16_t channels, ostrelle::bench::Verdicts& verdicts) {
    auto samples = speech_like(channels);
    std::size_t ogg_bytes = 0;
    double ours = best_seconds([&] { ogg_bytes = ostrelle::compress_to_ogg(samples, kRate, channels).value().size(); });

    std::string raw_path = "/tmp/ostrelle-bench-" + std::to_string(channels) + ".raw";
    {
        std::ofstream raw(raw_path, std::ios::binary);
        for (float s : samples) {
            std::int16_t v = ostrelle::float_to_pcm16(s);
            raw.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    // oggenc's -q runs from -1 to 10 and is divided by ten for libvorbis: "-q 0.1" asks for quality 0.01,
    // "-q 1" for the 0.1 that compress_to_ogg uses. Both are timed.
    for (const char* quality : {"0.1", "1"}) {
        std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " + std::to_string(kRate) +
                              " --raw-endianness 0 -q " + quality + " -o /dev/null " + raw_path;
        int status = 0;
        double theirs = best_seconds([&] { status = std::system(command.c_str()); });
        if (status != 0) {
            verdicts.fail("oggenc failed (status " + std::to_string(status) + "); is vorbis-tools installed?");
            break;
        }
        std::printf("encode 60 s %s: ours %.3f s (%zu bytes), oggenc -q %-3s %.3f s, ratio ours/oggenc %.3f\n",
                    channels == 1 ? "mono  " : "stereo", ours, ogg_bytes, quality, theirs, ours / theirs);
        verdicts.without_target(std::string("ratio ours/oggenc -q ") + quality + (channels == 1 ? " mono" : " stereo"),
                                ours / theirs);
    }
    std::remove(raw_path.c_str());
}

void serialisation_rate(ostrelle::bench::Verdicts& verdicts) {
    ostrelle::SystemAudioEvent event;
    event.chunk = ostrelle::compress_to_ogg(speech_like(2), kRate, 2).value();
    event.timestamp = ostrelle::unix_millis_now();
    event.source = ostrelle::kSourceSystemAudio;
    std::size_t json_bytes = 0;
    constexpr int kRepeats = 20;
    double seconds = best_seconds([&] {
        for (int i = 0; i < kRepeats; ++i) json_bytes += event.to_json().size();
    });
    double megabytes = static_cast<double>(event.chunk.size()) * kRepeats / 1e6;
    std::printf("payload serialisation: %.0f MB of Ogg bytes per second (target >= 300); %.2f JSON bytes per byte\n",
                megabytes / seconds, static_cast<double>(json_bytes) / kRounds / kRepeats / event.chunk.size());
    verdicts.at_least("payload serialisation MB/s", megabytes / seconds, 300);
}

}  // namespace

int main() {
    ostrelle::bench::Verdicts verdicts;
    compare_with_oggenc(1, verdicts);
    compare_with_oggenc(2, verdicts);
    serialisation_rate(verdicts);
    return verdicts.finish();
}
