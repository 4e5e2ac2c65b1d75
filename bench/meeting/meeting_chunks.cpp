// Cuts a meeting fixture into the files the program would emit, with the program's own
// segmentation and encoder, and writes them as DIR/chunk-NNNN.ogg: the page in Chromium is fed
// these, as the desktop program feeds its own page.
//
// Usage: meeting_chunks FIXTURE SECONDS DIR   (FIXTURE: raw 48 kHz stereo float32, little-endian)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chunk_encoder.h"
#include "system_audio_processing.h"

namespace {

// Loops the fixture until the requested seconds are filled, pushing it in small blocks through the
// aggregator, which sends finished segments into a channel. After each push the channel is
// emptied, and each segment in it is encoded and written under the next number. Standard output
// carries just the final file count, so messages go to stderr.
constexpr std::uint64_t kRate = 48000;
constexpr std::uint32_t kBlockFrames = 480;  // what the fixture feed hands each IO cycle

class QuietConsole final : public ostrelle::runtime::Console {
public:
    void out(std::string_view) override {}
    void err(std::string_view line) override { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }
};

std::vector<float> read_fixture(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rounds down to whole stereo frames: 22 bytes hold 5 floats, 5 / 2 * 2 keeps 4, and the last
    // 6 bytes are left out.
    std::vector<float> samples(bytes.size() / sizeof(float) / 2 * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: meeting_chunks FIXTURE SECONDS DIR\n");
        return 2;
    }
    const std::vector<float> fixture = read_fixture(argv[1]);
    // A file that cannot be opened reads as no bytes and ends here too. Past this point
    // fixture_frames is at least 1, which the modulo below needs.
    if (fixture.empty()) {
        std::fprintf(stderr, "meeting_chunks: no samples in %s\n", argv[1]);
        return 2;
    }
    const std::uint64_t total_frames = std::strtoull(argv[2], nullptr, 10) * kRate;
    const std::string dir = argv[3];
    QuietConsole console;
    ostrelle::PipelineEnv env;
    env.console = &console;
    auto [sender, receiver] = ostrelle::runtime::channel<ostrelle::AudioChunk>();
    int written = 0;
    // Plain [&] cannot capture a structured binding before C++20, so receiver gets a reference
    // capture of its own.
    auto drain = [&, &receiver = receiver] {
        for (auto segment = receiver.try_recv(); segment; segment = receiver.try_recv()) {
            auto file = ostrelle::compress_to_ogg(segment.value().samples, segment.value().sample_rate,
                                                  segment.value().channels);
            if (!file) {
                std::fprintf(stderr, "meeting_chunks: %s\n", file.error().message.c_str());
                std::exit(1);
            }
            char name[32];
            std::snprintf(name, sizeof name, "/chunk-%04d.ogg", written++);
            // The temporary stream closes at the end of the statement, so each file is complete
            // before the next segment is encoded.
            std::ofstream(dir + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.value().data()), std::streamsize(file.value().size()));
        }
    };
    ostrelle::ChunkAggregator aggregator(sender, env);
    const std::uint64_t fixture_frames = fixture.size() / 2;
    // One second is exactly 100 blocks of 480 frames, so whole seconds leave no short block at the
    // end.
    for (std::uint64_t frame = 0; frame < total_frames; frame += kBlockFrames) {
        ostrelle::AudioChunk block;
        for (std::uint64_t f = frame; f < std::min(total_frames, frame + kBlockFrames); ++f) {
            // Wraps round at the fixture's end: with 480,000 frames (10 s), frame 480,000 reads
            // frame 0 again.
            block.samples.push_back(fixture[(f % fixture_frames) * 2]);
            block.samples.push_back(fixture[(f % fixture_frames) * 2 + 1]);
        }
        block.source = "system_audio";
        block.sample_rate = kRate;
        block.channels = 2;
        aggregator.push(std::move(block));
        drain();
    }
    std::printf("%d\n", written);
    return 0;
}
