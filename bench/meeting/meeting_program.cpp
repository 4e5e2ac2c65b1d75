// The program with a recorded meeting in place of the machine's audio: what the computer plays
// is a fixture, played through the in-memory audio system's IO procs OSTRELLE_MEETING_SPEED times
// faster than real time (default 20) for OSTRELLE_MEETING_SECONDS of meeting (default 3600); the
// microphone is an in-memory device that delivers nothing. Segmentation, encoding, the
// "audio_chunk" events, the window and the web client are the real program's.
//
// OSTRELLE_MEETING_FIXTURE names the fixture: raw 48 kHz stereo float32, little-endian. When the
// whole meeting has been played, the program prints "Meeting fixture played: N frames".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "audio_input/memory/memory_input.h"
#include "ostrelle_web_assets.h"
#include "program.h"
#include "tap/memory/fixture_feed.h"

namespace ostrelle {
namespace {

constexpr double kRate = 48000;

double setting(const char* name, double fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtod(value, nullptr) : fallback;
}

std::vector<float> read_fixture() {
    const char* path = std::getenv("OSTRELLE_MEETING_FIXTURE");
    if (!path || !*path) {
        std::fprintf(stderr, "meeting_program: OSTRELLE_MEETING_FIXTURE is not set\n");
        std::exit(2);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    if (samples.size() < 2) {
        std::fprintf(stderr, "meeting_program: no samples in %s\n", path);
        std::exit(2);
    }
    return samples;
}

std::shared_ptr<tap::memory::MemoryAudioSystem> meeting_system() {
    static const auto system = std::make_shared<tap::memory::MemoryAudioSystem>();
    return system;
}

}  // namespace

// The two factories the audio layer's libraries would otherwise supply.
namespace tap {
std::shared_ptr<AudioSystem> system_audio_system() { return meeting_system(); }
}  // namespace tap

namespace audio_input {
Result<std::shared_ptr<Host>> default_host() {
    // One host for the program's life: its streams point into its devices.
    static const auto host = [] {
        memory::DeviceScript microphone;
        microphone.name = "Meeting Fixture Microphone";
        return std::make_shared<memory::MemoryHost>(std::vector<memory::DeviceScript>{microphone});
    }();
    return std::shared_ptr<Host>(host);
}
}  // namespace audio_input

}  // namespace ostrelle

int main() {
    using namespace ostrelle;
    tap::memory::FeedSettings settings;
    settings.sample_rate = kRate;
    settings.speed = setting("OSTRELLE_MEETING_SPEED", 20);
    settings.total_frames = static_cast<std::uint64_t>(setting("OSTRELLE_MEETING_SECONDS", 3600) * kRate);
    static tap::memory::FixtureFeed feed(meeting_system(), read_fixture(), settings);
    feed.start();
    std::thread([] {
        while (!feed.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("Meeting fixture played: %llu frames\n", static_cast<unsigned long long>(feed.frames_delivered()));
        std::fflush(stdout);
    }).detach();
    run_program(serve_from(web_assets()));
}
