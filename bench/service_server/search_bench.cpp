// Search cost on an organization-sized index: a word query through FTS5 against its peer, the same
// filter over every document without the text index (q="*"), measured in the same run.
// The ratio word/scan shows what the full-text index saves; both include the scoped-key filter. No
// target is stated for it.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "search_index.h"
#include "verdicts.h"

namespace {

using namespace ostrelle::service;
using nlohmann::json;

// Keeps one filled index in function statics, because the benchmark library may call a benchmark
// function several times while it settles the iteration count. A call with the same document count
// gets the existing index back; another count replaces it, which ends the life of any reference
// returned earlier.
SearchIndex& index_of(int documents) {
    static std::unique_ptr<SearchIndex> index;
    static int built = 0;
    if (built == documents) return *index;
    const auto file =
        std::filesystem::temp_directory_path() / ("search-bench-" + std::to_string(::getpid()) + ".sqlite");
    // The old index is released before its files go. The -wal and -shm files must go with the main
    // one, since SQLite could otherwise take a leftover log for the new database's.
    index.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    index = std::move(SearchIndex::open(file).value());
    (void)index->ensure_collection("widget");
    const char* words[] = {"planning", "release", "standup", "budget", "design", "review", "hiring", "launch"};
    // Titles with "release" come at i % 8 == 1 (1, 9, 17...), which are all in org1, so 1000
    // documents hold 125 matches and 5000 hold 625, both above the page of 50.
    for (int i = 0; i < documents; ++i) {
        (void)index->upsert("widget", {{"id", "w" + std::to_string(i)},
                                       {"title", std::string(words[i % 8]) + " notes " + std::to_string(i)},
                                       {"contentAsString", std::string("entry about ") + words[(i * 3) % 8]},
                                       {"organizationId", i % 4 == 0 ? "org2" : "org1"},
                                       {"permission", "organization"},
                                       {"updatedAt", {{"_seconds", 1'700'000'000 + i}}}});
    }
    built = documents;
    return *index;
}

// The filter itself carries title:release, so "*" has to narrow down to the same titles as the
// word query.
SearchQuery query_for(std::string q) {
    SearchQuery query;
    query.collection = "widget";
    query.q = std::move(q);
    query.query_by = {"title"};
    query.filter = parse_filter("organizationId:=org1 && permission:=organization && title:release").value();
    query.sort_by = parse_sort_by("updatedAt._seconds:desc").value();
    query.per_page = 50;
    return query;
}

void run(benchmark::State& state, const SearchQuery& query) {
    // Fetched ahead of the loop, so building the index is not timed.
    SearchIndex& index = index_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = index.search(query);
        benchmark::DoNotOptimize(result);
    }
}

void BM_WordSearch(benchmark::State& state) { run(state, query_for("release")); }
void BM_FilterScan(benchmark::State& state) { run(state, query_for("*")); }

// In registration order the sizes run 1000, 5000, 1000, 5000, so index_of rebuilds at each switch.
BENCHMARK(BM_WordSearch)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterScan)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    // These must match the Arg values above, as results are looked up by names such as
    // "BM_WordSearch/1000".
    for (const char* documents : {"1000", "5000"}) {
        const std::string arg = std::string("/") + documents;
        verdicts.without_target(
            std::string("ratio word/scan at ") + documents + " documents",
            ostrelle::bench::ratio(figures.seconds("BM_WordSearch" + arg), figures.seconds("BM_FilterScan" + arg)));
    }
    return verdicts.finish(&figures);
}
