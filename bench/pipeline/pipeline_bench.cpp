// Throughput of the system-audio pipeline on the IO proc's 48 kHz stereo chunks of 512
// frames, in multiples of real time:
//  - aggregator plus silence gate on one thread (target: at least 500x);
//  - the worker against the bare encoder on the same segments (the worker should cost
//    nothing beyond the encoder: worker_over_encoder close to 1);
//  - a long recording fed at 20x real time through the whole pipeline, with the resident
//    memory sampled along the way (it should stay flat). OSTRELLE_BENCH_HOURS sets its
//    length in recorded hours (default 1, three minutes at 20x).
// Only the first has a number to meet; the program exits 1 when it is missed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "chunk_encoder.h"
#include "manual_clock.h"
#include "system_audio_processing.h"
#include "transcriptions.h"
#include "verdicts.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kRate = 48'000;
constexpr std::uint16_t kChannels = 2;
constexpr std::size_t kFrames = 512;
constexpr double kChunkSeconds = static_cast<double>(kFrames) / kRate;

class NullConsole final : public runtime::Console {
public:
    void out(std::string_view) override {}
    void err(std::string_view) override {}
};

class CountingAppHandle final : public AppHandle {
public:
    Result<void> emit(std::string_view, std::string payload) override {
        m_events.fetch_add(1, std::memory_order_relaxed);
        m_bytes.fetch_add(payload.size(), std::memory_order_relaxed);
        return {};
    }
    std::atomic<std::size_t> m_events{0};
    std::atomic<std::size_t> m_bytes{0};
};

// Speech-like material: 2 s of a 220 Hz tone with vibrato, then 0.5 s of near silence.
AudioChunk chunk_at(std::size_t index) {
    AudioChunk chunk{std::vector<float>(kFrames * kChannels), "system_audio", 0, kRate, kChannels};
    for (std::size_t f = 0; f < kFrames; ++f) {
        const double t = static_cast<double>(index * kFrames + f) / kRate;
        const bool voiced = std::fmod(t, 2.5) < 2.0;
        const double value = voiced ? 0.4 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t * 5)) * t) : 0.001;
        chunk.samples[f * 2] = chunk.samples[f * 2 + 1] = static_cast<float>(value);
    }
    return chunk;
}

std::vector<AudioChunk> ten_seconds_of_chunks() {
    std::vector<AudioChunk> chunks;
    for (std::size_t i = 0; i < static_cast<std::size_t>(10.0 / kChunkSeconds); ++i) chunks.push_back(chunk_at(i));
    return chunks;
}

void BM_AggregatorAndGate(benchmark::State& state) {
    const auto chunks = ten_seconds_of_chunks();
    runtime::ManualClock clock;
    NullConsole console;
    auto [segment_tx, segment_rx] = runtime::channel<AudioChunk>();
    ChunkAggregator aggregator(segment_tx, PipelineEnv{.runtime = nullptr, .clock = &clock, .console = &console});
    std::size_t next = 0, segments = 0;
    for (auto _ : state) {
        aggregator.push(chunks[next]);  // a copy, as each IO cycle brings a fresh buffer
        next = (next + 1) % chunks.size();
        clock.advance(std::chrono::microseconds(10'667));
        for (auto segment = segment_rx.try_recv(); segment; segment = segment_rx.try_recv()) ++segments;
    }
    state.counters["x_realtime"] = benchmark::Counter(kChunkSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_AggregatorAndGate)->MinTime(2.0);

std::vector<AudioChunk> segments_for_worker() {
    std::vector<AudioChunk> segments;
    const auto chunks = ten_seconds_of_chunks();
    for (int s = 0; s < 4; ++s) {
        AudioChunk segment{{}, "system_audio", 0, kRate, kChannels};
        for (std::size_t i = 0; i < 235; ++i)  // 2.5 s each
            segment.samples.insert(segment.samples.end(), chunks[i].samples.begin(), chunks[i].samples.end());
        segments.push_back(std::move(segment));
    }
    return segments;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both sides encode the same segments in the same iteration, so the ratio compares like
// with like on this machine at this moment.
void BM_WorkerAgainstEncoder(benchmark::State& state) {
    const auto segments = segments_for_worker();
    double audio_seconds = 0;
    for (const auto& segment : segments) audio_seconds += static_cast<double>(segment.samples.size()) / (kRate * 2);
    runtime::TaskRuntime tasks;
    NullConsole console;
    double encoder_time = 0, worker_time = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& segment : segments)
            benchmark::DoNotOptimize(compress_to_ogg(segment.samples, kRate, kChannels));
        encoder_time += seconds_since(start);

        auto [segment_tx, segment_rx] = runtime::channel<AudioChunk>();
        auto [file_tx, file_rx] = runtime::channel<OggFile>();
        for (const auto& segment : segments) (void)segment_tx.send(segment);
        { auto closed = std::move(segment_tx); }
        start = std::chrono::steady_clock::now();
        transcription_worker(std::move(segment_rx), std::move(file_tx),
                             PipelineEnv{.runtime = &tasks, .clock = &runtime::real_clock(), .console = &console});
        worker_time += seconds_since(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["encoder_x_realtime"] = audio_seconds * iterations / encoder_time;
    state.counters["worker_x_realtime"] = audio_seconds * iterations / worker_time;
    state.counters["worker_over_encoder"] = worker_time / encoder_time;
}
BENCHMARK(BM_WorkerAgainstEncoder)->Unit(benchmark::kMillisecond)->MinTime(3.0);

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double recorded_hours() {
    const char* text = std::getenv("OSTRELLE_BENCH_HOURS");
    return text != nullptr ? std::atof(text) : 1.0;
}

// Paces chunks at 20x real time into the whole pipeline, as the IO proc would.
void BM_LongRecordingAt20xRealtime(benchmark::State& state) {
    const auto chunks = ten_seconds_of_chunks();
    const auto total = static_cast<std::size_t>(recorded_hours() * 3600 / kChunkSeconds);
    const auto period = std::chrono::duration<double>(kChunkSeconds / 20);
    for (auto _ : state) {
        runtime::TaskRuntime tasks;
        NullConsole console;
        auto handle = std::make_shared<CountingAppHandle>();
        auto pipeline =
            process_system_audio(std::make_shared<LockedAppHandle>(handle),
                                 PipelineEnv{.runtime = &tasks, .clock = &runtime::real_clock(), .console = &console});
        double rss_after_warm_up = 0, rss_max_after = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < total; ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(period * i));
            (void)pipeline.input.offer(chunks[i % chunks.size()]);
            if (i % 4'096 == 0) {
                const double rss = resident_mib();
                if (i <= total / 10) rss_after_warm_up = rss;
                else rss_max_after = std::max(rss_max_after, rss);
            }
        }
        { auto closed = std::move(pipeline.input); }
        (void)pipeline.emitter.join();
        state.counters["recorded_hours"] = recorded_hours();
        state.counters["events"] = static_cast<double>(handle->m_events.load());
        state.counters["behind_schedule_s"] = seconds_since(start) - kChunkSeconds / 20 * static_cast<double>(total);
        state.counters["rss_mib_after_warm_up"] = rss_after_warm_up;
        state.counters["rss_mib_max_later"] = rss_max_after;
        state.counters["rss_growth"] = rss_max_after / rss_after_warm_up;
    }
}
BENCHMARK(BM_LongRecordingAt20xRealtime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace ostrelle

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    verdicts.at_least("ratio aggregator and gate/real time", figures.counter("BM_AggregatorAndGate", "x_realtime"),
                      500);
    verdicts.without_target("ratio worker/bare encoder",
                            figures.counter("BM_WorkerAgainstEncoder", "worker_over_encoder"),
                            "no number stated (it should be close to 1)");
    verdicts.without_target("ratio resident memory later/after warm-up",
                            figures.counter("BM_LongRecordingAt20xRealtime", "rss_growth"),
                            "no number stated (it should stay flat)");
    return verdicts.finish(&figures);
}
