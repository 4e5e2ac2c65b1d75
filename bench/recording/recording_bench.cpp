// Cost of one IO proc call for a 512-frame cycle, against its peer: a bare copy of the same
// samples into a fresh vector (the one copy the proc must make). Instruction counts per call,
// which callgrind makes repeatable: proc_instructions_bench. No target is stated for the ratio.
#include <benchmark/benchmark.h>

#include <cstring>

#include "io_proc.h"
#include "tap/memory/memory_audio_system.h"
#include "verdicts.h"

namespace ostrelle {
namespace {

constexpr std::uint32_t kFrames = 512;
constexpr std::size_t kDrainEvery = 256;  // 1 MiB of queued chunks at most

void BM_ProcCycle(benchmark::State& state) {
    auto [sender, receiver] = runtime::channel<AudioChunk>();
    Ctx ctx{sender, *tap::AudioFormat::from_stream_description(tap::memory::stereo_float_description())};
    std::vector<float> samples(kFrames * 2, 0.25f);
    tap::AudioBufferList input{{tap::AudioBuffer{2, kFrames * 8, samples.data()}}};
    tap::TimeStamp now{};
    tap::AudioBufferList output;
    std::size_t queued = 0;
    for (auto _ : state) {
        proc(1, &now, &input, &now, &output, &now, &ctx);
        // The aggregator's side, so the queue does not grow without bound. Pausing the clock costs
        // more than the call itself, so the queue is drained once a batch, not once a call.
        if (++queued == kDrainEvery) {
            state.PauseTiming();
            while (receiver.try_recv().ok()) {
            }
            state.ResumeTiming();
            queued = 0;
        }
    }
}
BENCHMARK(BM_ProcCycle);

void BM_BareCopy(benchmark::State& state) {
    std::vector<float> samples(kFrames * 2, 0.25f);
    for (auto _ : state) {
        std::vector<float> copy(samples.size());
        std::memcpy(copy.data(), samples.data(), samples.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BareCopy);

}  // namespace
}  // namespace ostrelle

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    verdicts.without_target("ratio proc/bare copy",
                            ostrelle::bench::ratio(figures.seconds("BM_ProcCycle"), figures.seconds("BM_BareCopy")));
    return verdicts.finish(&figures);
}
