// Delay from a sample entering the IO proc to its "audio_chunk" event being emitted, through
// the real proc and the whole system-audio pipeline, fed 512-frame cycles at real-time pace.
// Per emitted segment it is split into:
//  - aggregation_wait: from the cycle holding the segment's first sample to the one holding its
//    last (the segment filling up; by design about the segment's length);
//  - processing: from that last cycle to the emit (channel hops, gate, encode, payload, emit),
//    itself split at the aggregator's flush into hand_over (proc to flush) and worker_and_emit;
//  - the peer: the bare encoder on the same segment's samples, in the same run, so
//    processing_over_encoder says what the pipeline adds beyond encoding.
// OSTRELLE_BENCH_SPEECH_SECONDS sets how much material is played (default 15). No target is stated
// for processing_over_encoder; the program exits 1 when the segments and events do not pair up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "chunk_encoder.h"
#include "io_proc.h"
#include "system_audio_processing.h"
#include "tap/memory/memory_audio_system.h"
#include "verdicts.h"

namespace ostrelle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFrames = 512;
constexpr std::size_t kCycleSamples = kFrames * 2;
constexpr double kRate = 48000;

// Talk-like bursts: 1.6 s of a syllable-modulated 180 Hz voice, then 0.6 s of room noise.
std::vector<float> talk(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate) / kFrames * kCycleSamples);
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const bool voiced = std::fmod(t, 2.2) < 1.6;
        const double syllables = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
        const double value = voiced ? 0.5 * syllables * std::sin(2 * std::numbers::pi * 180 * t) : 0.002;
        samples[2 * f] = samples[2 * f + 1] = static_cast<float>(value);
    }
    return samples;
}

double speech_seconds() {
    const char* text = std::getenv("OSTRELLE_BENCH_SPEECH_SECONDS");
    return text != nullptr ? std::atof(text) : 15.0;
}

// The aggregator's flush lines, with the time each was written. Aggregator task only writes.
class FlushLog final : public runtime::Console {
public:
    struct Flush {
        std::size_t samples;
        Clock::time_point at;
        bool skipped = false;
    };

    void out(std::string_view line) override {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        constexpr std::string_view sending = "Sending system_audio buffer: samples=";
        if (line.starts_with(sending)) {
            m_flushes.push_back({std::stoul(std::string(line.substr(sending.size()))), now});
        } else if (line.starts_with("Skipping silent chunk from system_audio") && !m_flushes.empty()) {
            m_flushes.back().skipped = true;
        } else if (line.find("overflow") != std::string_view::npos) {
            ++m_overflows;
        }
    }
    void err(std::string_view) override {}

    std::vector<Flush> flushes() {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }
    int overflows() {
        std::lock_guard lock(m_mutex);
        return m_overflows;
    }

private:
    std::mutex m_mutex;
    std::vector<Flush> m_flushes;
    int m_overflows = 0;
};

class TimedAppHandle final : public AppHandle {
public:
    Result<void> emit(std::string_view, std::string payload) override {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        m_emitted.push_back(now);
        m_payload_bytes += payload.size();
        return {};
    }
    std::vector<Clock::time_point> emitted() {
        std::lock_guard lock(m_mutex);
        return m_emitted;
    }

private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_emitted;
    std::size_t m_payload_bytes = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Summary {
    double sum = 0, max = 0;
    void add(double value) {
        sum += value;
        max = std::max(max, value);
    }
};

void BM_CaptureToEventDelay(benchmark::State& state) {
    const std::vector<float> material = talk(speech_seconds());
    const std::size_t cycles = material.size() / kCycleSamples;
    for (auto _ : state) {
        runtime::TaskRuntime tasks;
        FlushLog log;
        auto app = std::make_shared<TimedAppHandle>();
        PipelineEnv env{.runtime = &tasks, .clock = &runtime::real_clock(), .console = &log};
        PipelineHandles pipeline = process_system_audio(std::make_shared<LockedAppHandle>(app), env);
        Ctx ctx{pipeline.input, *tap::AudioFormat::from_stream_description(tap::memory::stereo_float_description())};

        // The capture thread's part: one proc call per cycle period, its entry time kept.
        std::vector<Clock::time_point> entered(cycles);
        tap::TimeStamp now{};
        tap::AudioBufferList output;
        const auto period = std::chrono::duration<double>(kFrames / kRate);
        const auto start = Clock::now();
        for (std::size_t i = 0; i < cycles; ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * i));
            tap::AudioBufferList input{
                {tap::AudioBuffer{2, kCycleSamples * 4, const_cast<float*>(material.data() + i * kCycleSamples)}}};
            entered[i] = Clock::now();
            proc(1, &now, &input, &now, &output, &now, &ctx);
        }
        // Closing every sender ends the stages in turn; the emitter has then emitted everything.
        { auto closed = std::move(ctx.sender); }
        { auto closed = std::move(pipeline.input); }
        (void)pipeline.emitter.join();

        const auto flushes = log.flushes();
        const auto emitted = app->emitted();
        std::vector<std::pair<FlushLog::Flush, std::size_t>> sent;  // flush, first sample
        std::size_t offset = 0;
        for (const auto& flush : flushes) {
            if (!flush.skipped) sent.emplace_back(flush, offset);
            offset += flush.samples;
        }
        if (sent.size() != emitted.size() || sent.empty() || log.overflows() > 0) {
            state.SkipWithError("segments and events do not pair up (or the buffer overflowed)");
            return;
        }
        Summary wait, processing, hand_over, worker, encoder;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            const auto& [flush, first] = sent[k];
            const auto first_cycle = entered[first / kCycleSamples];
            const auto last_cycle = entered[(first + flush.samples - 1) / kCycleSamples];
            wait.add(ms(last_cycle - first_cycle));
            processing.add(ms(emitted[k] - last_cycle));
            hand_over.add(ms(flush.at - last_cycle));
            worker.add(ms(emitted[k] - flush.at));
            const std::span<const float> samples(material.data() + first, flush.samples);
            const auto encode_start = Clock::now();
            benchmark::DoNotOptimize(compress_to_ogg(samples, 48000, 2));
            encoder.add(ms(Clock::now() - encode_start));
        }
        const double n = static_cast<double>(sent.size());
        state.counters["segments"] = n;
        state.counters["aggregation_wait_ms"] = wait.sum / n;
        state.counters["processing_ms"] = processing.sum / n;
        state.counters["processing_max_ms"] = processing.max;
        state.counters["hand_over_ms"] = hand_over.sum / n;
        state.counters["worker_and_emit_ms"] = worker.sum / n;
        state.counters["encoder_alone_ms"] = encoder.sum / n;
        state.counters["processing_over_encoder"] = processing.sum / encoder.sum;
    }
}
BENCHMARK(BM_CaptureToEventDelay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace ostrelle

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    verdicts.without_target("ratio processing/bare encoder",
                            figures.counter("BM_CaptureToEventDelay", "processing_over_encoder"));
    return verdicts.finish(&figures);
}
