// The microphone callback's cost against its real-time budget, and how long a callback may
// stall before the PulseAudio stream loses samples. An ordinary block must cost less than its block
// period, and the longest call (the block that encodes a segment) less than the stream's buffer, past
// which samples are lost; the program exits 1 when either is missed. The stall table has no target.
//
// Needs a PulseAudio server with the "Test Microphone" source (scripts/pulse.sh start).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <benchmark/benchmark.h>

#include "audio_input/audio_input.h"
#include "audio_input/pulse/pulse_input.h"
#include "microphone_audio.h"
#include "verdicts.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using Clock = StreamCallbackState::Clock;

// Times StreamCallbackState::on_block on synthetic blocks, once for blocks that only buffer and
// once for the block that ends a segment. Then it records from the real test source, sleeping
// inside one callback, and prints the samples received against those expected. The benchmarks
// leave figures in counters that main looks up by name, so renaming a benchmark or counter means
// changing main as well. A failure in the PulseAudio part is recorded as a failed verdict, and the
// benchmark ratios are still judged.
constexpr std::uint64_t kRate = 48000;
// Mono, so samples equal frames: a block length of 20 ms, say, would give 48000 * 20 / 1000 = 960.
constexpr std::size_t kBlock = kRate * audio_input::pulse::kDefaultBlockMillis / 1000;

// Accepts events and drops them, so the timings leave out the cost of delivering them.
class NullAppHandle final : public AppHandle {
public:
    Result<void> emit(std::string_view, std::string) override { return {}; }
};

std::vector<float> speech_like_block(std::size_t index) {
    std::vector<float> block(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        // Time runs on from one block index to the next, so consecutive blocks join without a jump
        // in the tones.
        double t = double(index * kBlock + i) / kRate;
        block[i] = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 1370 * t));
    }
    return block;
}

// A block that only buffers: the callback's usual cost.
void BM_OrdinaryBlock(benchmark::State& bench) {
    auto app = std::make_shared<NullAppHandle>();
    StreamCallbackState state(app, kRate, 1, Clock::now());
    auto block = speech_like_block(0);
    std::size_t fed = 0;
    for (auto _ : bench) {
        // Blocks 1 to 139 go into one state. The 140th goes into a fresh one as its first block,
        // hence fed = 1 and not 0. The swap is kept out of the timing.
        if (++fed == 140) {  // stay below the segment maximum
            bench.PauseTiming();
            state = StreamCallbackState(app, kRate, 1, Clock::now());
            fed = 1;
            bench.ResumeTiming();
        }
        state.on_block(block, Clock::now());
    }
    bench.counters["block_period_ms"] = double(kBlock) * 1000.0 / kRate;
}
BENCHMARK(BM_OrdinaryBlock)->Unit(benchmark::kMicrosecond);

// The block that completes a 3 s segment and encodes it: the callback's longest call.
void BM_SegmentEndingBlock(benchmark::State& bench) {
    auto app = std::make_shared<NullAppHandle>();
    std::vector<std::vector<float>> blocks;
    // Built once, outside the timed loop. With blocks of 960 samples this would be 144,000 / 960 =
    // 150 blocks.
    for (std::size_t i = 0; i < 3 * kRate / kBlock; ++i) blocks.push_back(speech_like_block(i));
    double worst_ms = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto start = Clock::now();
        StreamCallbackState state(app, kRate, 1, start);
        // Feeds all but the last block untimed. Each carries the same time point, so the state is
        // told of no time passing between blocks.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) state.on_block(blocks[i], start);
        bench.ResumeTiming();
        // The library reports an average over the iterations, but a single slow call is enough to
        // lose samples, so the maximum is measured separately here.
        auto begun = Clock::now();
        state.on_block(blocks.back(), start);
        worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    }
    double period_ms = double(kBlock) * 1000.0 / kRate;
    bench.counters["worst_ms"] = worst_ms;
    bench.counters["worst_over_block_period"] = worst_ms / period_ms;
    bench.counters["worst_over_buffer"] = worst_ms / audio_input::pulse::kBufferMillis;
}
// The count is fixed because nearly all the work of an iteration is untimed set-up, which the
// library would not allow for when choosing a count by measured time.
BENCHMARK(BM_SegmentEndingBlock)->Unit(benchmark::kMillisecond)->Iterations(20);

struct StallTrial {
    std::uint64_t samples = 0;
    // Counts each call of the error callback, whatever its message says.
    int overflows = 0;
};

// Records from the test microphone for `seconds`, sleeping `stall` inside one callback.
StallTrial record_with_stall(std::chrono::milliseconds stall, std::chrono::milliseconds seconds) {
    StallTrial trial;
    auto host = audio_input::default_host();
    // Failures are thrown from here on, and main catches them around the whole stall table.
    if (!host) throw std::runtime_error(host.error().message);
    auto devices = host.value()->devices();
    if (!devices) throw std::runtime_error(devices.error().message);
    for (auto& device : devices.value()) {
        if (device->name().ok() && device->name().value() == "Test Microphone") {
            // The callbacks hold references to these three counters, so they are declared before
            // the stream, which is then destroyed first on return. They are atomic because
            // callbacks may run while this thread sleeps.
            std::atomic<std::uint64_t> samples{0};
            std::atomic<int> overflows{0};
            std::atomic<int> calls{0};
            audio_input::DataCallback on_data =
                std::function<void(std::span<const std::int16_t>)>([&](std::span<const std::int16_t> block) {
                    samples += block.size();
                    // The block is counted before the sleep, and the count passes 25 once, so each
                    // trial has a single stall, placed after the stream has been running for a
                    // while.
                    if (++calls == 25) std::this_thread::sleep_for(stall);
                });
            auto stream =
                device->build_input_stream({1, kRate, std::nullopt}, on_data, [&](const std::string&) { ++overflows; });
            if (!stream) throw std::runtime_error(stream.error().message);
            (void)stream.value()->play();
            std::this_thread::sleep_for(seconds);
            (void)stream.value()->pause();
            trial.samples = samples;
            trial.overflows = overflows;
            return trial;
        }
    }
    throw std::runtime_error("no \"Test Microphone\" source; run scripts/pulse.sh start");
}

void report_stream_buffer() {
    std::printf("\nPulseAudio stream: block %u ms, buffer (maxlength) %u ms\n", audio_input::pulse::kDefaultBlockMillis,
                audio_input::pulse::kBufferMillis);
    std::printf("%10s %12s %12s %10s\n", "stall_ms", "expected", "received", "overflows");
    // The run with no stall is the baseline: a shortfall it shows, such as samples missed while
    // the stream starts, is not due to stalling.
    for (int stall : {0, 200, 1000, 1800, 2500}) {
        // Lengthened by the stall, so 3 s of recording remain around it: a stall of 1800 ms gives
        // 4800 ms and 230,400 expected samples.
        auto length = std::chrono::milliseconds(3000 + stall);
        StallTrial trial = record_with_stall(std::chrono::milliseconds(stall), length);
        std::printf("%10d %12llu %12llu %10d\n", stall, static_cast<unsigned long long>(kRate * length.count() / 1000),
                    static_cast<unsigned long long>(trial.samples), trial.overflows);
    }
}

}  // namespace
}  // namespace ostrelle

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    try {
        ostrelle::report_stream_buffer();
    } catch (const std::exception& failure) {
        verdicts.fail(std::string("PulseAudio part failed: ") + failure.what());
    }
    // The figure is in seconds and block_period_ms in milliseconds, hence the factor of 1000
    // below. The figure may be absent, and then nullopt is passed on instead of being
    // dereferenced.
    const auto ordinary_ms = figures.seconds("BM_OrdinaryBlock");
    verdicts.at_most("ratio ordinary block/block period",
                     ostrelle::bench::ratio(ordinary_ms ? std::optional(*ordinary_ms * 1000) : std::nullopt,
                                            figures.counter("BM_OrdinaryBlock", "block_period_ms")),
                     1.0);
    // Judges the worst call and not the average: at 1.0 a single call would last as long as the
    // whole buffer.
    verdicts.at_most("ratio segment-ending block worst/stream buffer",
                     figures.counter("BM_SegmentEndingBlock", "worst_over_buffer"), 1.0);
    // This ratio may exceed 1 without loss, since the buffer goes on taking samples while a
    // callback runs past its block period.
    verdicts.without_target("ratio segment-ending block worst/block period",
                            figures.counter("BM_SegmentEndingBlock", "worst_over_block_period"),
                            "no target stated (the stream's buffer is its bound)");
    return verdicts.finish(&figures);
}
