// What every benchmark program prints after its figures, and how it ends: one line per ratio against its
// peer with its target and the verdict, the machine's load average before and after (the machines are
// shared, so a figure is read beside the load it met), and exit status 1 when a target was missed or a
// benchmark failed. One thread only.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::bench {

// The 1, 5 and 15 minute load averages, "3.21, 2.10, 2.05".
inline std::string load_average() {
    double load[3];
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", load[0], load[1], load[2]);
    return text;
}

// The cores this process may run on, which taskset may have narrowed.
inline int usable_cores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The console's own report, keeping each run's figures for the verdicts printed after it. Runs are named
// by function and arguments ("BM_generate_table/187/11"), without the run settings Google Benchmark adds.
// Colours only on a terminal, as the library's own console does by default (its --benchmark_color and
// --benchmark_counters_tabular are not read here).
class FigureReporter final : public benchmark::ConsoleReporter {
public:
    FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.error_occurred) {
                m_failures.push_back(name + ": " + run.error_message);
                continue;
            }
            Figures& figures = m_runs[name];
            figures.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            for (const auto& [counter, value] : run.counters) figures.counters[counter] = value.value;
        }
    }

    // Real time per iteration, in seconds.
    std::optional<double> seconds(const std::string& run) const {
        const auto found = m_runs.find(run);
        return found == m_runs.end() ? std::nullopt : std::optional(found->second.seconds);
    }
    std::optional<double> counter(const std::string& run, const std::string& counter) const {
        const auto found = m_runs.find(run);
        if (found == m_runs.end()) return std::nullopt;
        const auto value = found->second.counters.find(counter);
        return value == found->second.counters.end() ? std::nullopt : std::optional(value->second);
    }
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    struct Figures {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> m_runs;
    std::vector<std::string> m_failures;
};

// Runs the benchmarks the command line selects through `reporter`; false for an unknown argument.
inline bool run_benchmarks(int& argc, char** argv, FigureReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// Two decimals, or two significant digits for a figure below 0.1 ("0.0004"), so a small ratio still reads.
inline std::string figure_text(double value) {
    char text[32];
    if (value != 0 && std::abs(value) < 0.1) std::snprintf(text, sizeof text, "%.2g", value);
    else std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

inline std::optional<double> ratio(std::optional<double> figure, std::optional<double> peer) {
    if (!figure || !peer || *peer == 0) return std::nullopt;
    return *figure / *peer;
}

// Created before the measurements, so that the load before them is the one printed.
class Verdicts {
public:
    Verdicts() : m_load_before(load_average()) {}

    // "NAME 1.23, target at most 2.00: met" (or "MISSED"); NAME is "ratio ours/peer" or a figure.
    void at_most(std::string_view name, std::optional<double> value, double limit) {
        judge(name, value, limit, "at most", value && *value <= limit);
    }
    void at_least(std::string_view name, std::optional<double> value, double limit) {
        judge(name, value, limit, "at least", value && *value >= limit);
    }
    // A figure for which no target is stated: printed with the reason, never a miss.
    void without_target(std::string_view name, std::optional<double> value, std::string_view why = "no target stated") {
        if (value)
            std::printf("%.*s %s; %.*s\n", int(name.size()), name.data(), figure_text(*value).c_str(), int(why.size()),
                        why.data());
        else std::printf("%.*s: not measured in this run\n", int(name.size()), name.data());
    }
    void fail(std::string_view why) {
        std::printf("FAILED: %.*s\n", int(why.size()), why.data());
        m_missed = true;
    }

    // Prints the failed benchmarks and the load average; the program's exit status.
    int finish(const FigureReporter* figures = nullptr) {
        if (figures)
            for (const auto& failure : figures->failures()) fail(failure);
        std::printf("load average before %s, after %s (%d cores)\n", m_load_before.c_str(), load_average().c_str(),
                    usable_cores());
        return m_missed ? 1 : 0;
    }

private:
    // A figure the run did not produce (filtered out by --benchmark_filter) is reported, not judged; a
    // benchmark that failed is counted by finish().
    void judge(std::string_view name, std::optional<double> value, double limit, const char* bound, bool met) {
        if (!value) {
            std::printf("%.*s: not measured in this run, target %s %s\n", int(name.size()), name.data(), bound,
                        figure_text(limit).c_str());
            return;
        }
        std::printf("%.*s %s, target %s %s: %s\n", int(name.size()), name.data(), figure_text(*value).c_str(), bound,
                    figure_text(limit).c_str(), met ? "met" : "MISSED");
        m_missed = m_missed || !met;
    }

    std::string m_load_before;
    bool m_missed = false;
};

}  // namespace ostrelle::bench
