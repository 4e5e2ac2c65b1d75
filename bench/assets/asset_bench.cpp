// The asset table against its peers, measured in the same run:
// - lookup: the perfect-hash map against std::unordered_map<std::string, ...> over the same paths;
// - read: read_asset (4 KiB work buffers) against one bare BrotliDecoderDecompress of the same blob;
// - generation: the whole build step (compression, hashes, layout) for 187 and 10,000 files, and
//   the perfect-hash layout alone.
// No target is stated for any of the ratios.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <random>
#include <string>
#include <unordered_map>

#include "asset_generator.h"
#include "verdicts.h"

namespace {

using namespace ostrelle;

// Script-like text: compressible, but not a repeated block.
std::vector<std::uint8_t> synthetic_file(std::size_t size, std::uint32_t seed) {
    static const char* k_words[] = {"const ",    "export ", "function", "(",    ") {",     "return ",
                                    "this.",     "value",   ";\n",      "=> ",  "import ", "from ",
                                    "'./chunk-", "', ",     "await ",   "null", "}\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += k_words[random() % std::size(k_words)];
    text.resize(size);
    return {text.begin(), text.end()};
}

std::vector<SourceFile> synthetic_files(std::size_t count, std::size_t size) {
    std::vector<SourceFile> files;
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; ++i) {
        const char* suffix = i % 3 == 0 ? ".css" : ".js";
        files.push_back(SourceFile{"/assets/chunk-" + std::to_string(random()) + "-" + std::to_string(i) + suffix,
                                   synthetic_file(size, static_cast<std::uint32_t>(i))});
    }
    return files;
}

const BuiltTable& table_187() {
    static const auto built = std::move(build_table(synthetic_files(187, 2048), {5, 1})).value();
    return *built;
}

std::vector<std::string> lookup_paths() {
    std::vector<std::string> paths;
    for (const auto& entry : table_187().table().assets.entries) paths.emplace_back(entry.path);
    std::shuffle(paths.begin(), paths.end(), std::mt19937(3));
    return paths;
}

// Looks the 187 paths up in a shuffled round, one per iteration.
template <typename Find>
void run_lookups(benchmark::State& state, Find find) {
    const auto paths = lookup_paths();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(paths[next]));
        next = next + 1 == paths.size() ? 0 : next + 1;
    }
}

template <typename Map>
Map map_of_table() {
    Map map;
    for (const auto& entry : table_187().table().assets.entries) map.emplace(std::string(entry.path), &entry);
    return map;
}

void BM_lookup_perfect_hash(benchmark::State& state) {
    const auto& map = table_187().table().assets;
    run_lookups(state, [&](std::string_view path) { return map.find(path); });
}
BENCHMARK(BM_lookup_perfect_hash);

using StringMap = std::unordered_map<std::string, const StoredAsset*>;

// Same input type as the table's lookup: a view, turned into the key type on each call.
void BM_lookup_unordered_map(benchmark::State& state) {
    const auto map = map_of_table<StringMap>();
    run_lookups(state, [&](std::string_view path) { return map.find(std::string(path)); });
}
BENCHMARK(BM_lookup_unordered_map);

void BM_lookup_unordered_map_prebuilt_key(benchmark::State& state) {
    const auto map = map_of_table<StringMap>();
    run_lookups(state, [&](const std::string& path) { return map.find(path); });
}
BENCHMARK(BM_lookup_unordered_map_prebuilt_key);

// The same map with the table's own hash, to separate the hash's cost from the structure's.
struct SipHashOfText {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return siphash13_128(0, 1, text).h1; }
};

void BM_lookup_unordered_map_siphash(benchmark::State& state) {
    const auto map =
        map_of_table<std::unordered_map<std::string, const StoredAsset*, SipHashOfText, std::equal_to<>>>();
    run_lookups(state, [&](std::string_view path) { return map.find(path); });
}
BENCHMARK(BM_lookup_unordered_map_siphash);

// One 256 KiB script-like file, the size of a large module.
const BuiltTable& table_large_file() {
    static const auto built =
        std::move(build_table({SourceFile{"/assets/app.js", synthetic_file(256 * 1024, 5)}}, {11, 1})).value();
    return *built;
}

void BM_read_asset(benchmark::State& state) {
    const AssetTable& table = table_large_file().table();
    for (auto _ : state) benchmark::DoNotOptimize(read_asset(table, "/assets/app.js"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 1024);
}
BENCHMARK(BM_read_asset);

void BM_bare_brotli_decompress(benchmark::State& state) {
    const auto& blob = table_large_file().blobs()[0];
    for (auto _ : state) {
        std::vector<std::uint8_t> out(256 * 1024);
        std::size_t size = out.size();
        BrotliDecoderDecompress(blob.size(), blob.data(), &size, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * 1024);
}
BENCHMARK(BM_bare_brotli_decompress);

// Arguments: file count, Brotli quality.
void BM_generate_table(benchmark::State& state) {
    const auto files = synthetic_files(static_cast<std::size_t>(state.range(0)), 1024);
    for (auto _ : state) {
        auto built = build_table(files, {static_cast<int>(state.range(1)), 1});
        benchmark::DoNotOptimize(built.ok());
    }
}
BENCHMARK(BM_generate_table)
    ->Args({187, 11})
    ->Args({187, 5})
    ->Args({10'000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_perfect_hash_layout(benchmark::State& state) {
    const auto files = synthetic_files(static_cast<std::size_t>(state.range(0)), 1);
    std::vector<std::string_view> keys;
    for (const auto& file : files) keys.push_back(file.path);
    for (auto _ : state) benchmark::DoNotOptimize(build_perfect_hash(keys, 1).ok());
}
BENCHMARK(BM_perfect_hash_layout)->Arg(187)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ostrelle::bench::Verdicts verdicts;
    ostrelle::bench::FigureReporter figures;
    if (!ostrelle::bench::run_benchmarks(argc, argv, figures)) return 1;
    const auto perfect_hash = figures.seconds("BM_lookup_perfect_hash");
    for (const char* peer : {"unordered_map", "unordered_map_prebuilt_key", "unordered_map_siphash"})
        verdicts.without_target(
            std::string("ratio lookup perfect hash/") + peer,
            ostrelle::bench::ratio(perfect_hash, figures.seconds(std::string("BM_lookup_") + peer)));
    verdicts.without_target(
        "ratio read_asset/bare Brotli",
        ostrelle::bench::ratio(figures.seconds("BM_read_asset"), figures.seconds("BM_bare_brotli_decompress")));
    return verdicts.finish(&figures);
}
