// Search latency on a 20,000-document index: one word query with the scoped key's filter, a sort and a
// page of 50, sent through the HTTP API (loopback, the real SearchService), against the same FTS5 query
// run directly on the index file with SQLite in the same run. Prints median and p95 of each and the
// ratio; the target is an HTTP median at most twice the direct one. Then four such queries sent at once
// against the same four one after another: on four free cores the target is at most half the time.
// Each pair is measured in turns, round by round. Exits 1 when a target is missed. The load average
// is printed beside the figures.
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_key.h"
#include "search_index.h"
#include "search_service.h"
#include "settings.h"

namespace {

using namespace ostrelle::service;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kDocuments = 20'000;
constexpr int kRounds = 120;
constexpr int kAtOnce = 4;
const char* kWords[] = {"planning", "release", "standup", "budget", "design", "review", "hiring", "launch"};

void fill(SearchIndex& index) {
    (void)index.ensure_collection("widget");
    for (int i = 0; i < kDocuments; ++i) {
        (void)index.upsert("widget", {{"id", "w" + std::to_string(i)},
                                      {"title", std::string(kWords[i % 8]) + " notes " + std::to_string(i)},
                                      {"contentAsString", std::string("entry about ") + kWords[(i * 3) % 8]},
                                      {"organizationId", i % 4 == 0 ? "org2" : "org1"},
                                      {"permissions", "organization"},
                                      {"updatedAt", {{"_seconds", 1'700'000'000 + i}}}});
    }
}

struct Figures {
    double median_ms;
    double p95_ms;
};

Figures figures_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100]};
}

// Medians of two runs taken in turns, round by round, so that both meet the same load on a shared
// machine.
template <typename RunA, typename RunB>
std::pair<Figures, Figures> measure_in_turns(RunA a, RunB b, int rounds) {
    for (int i = 0; i < 10; ++i) a(), b();  // warm-up
    std::vector<double> times_a, times_b;
    const auto time = [](auto& run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int i = 0; i < rounds; ++i) {
        times_a.push_back(time(a));
        times_b.push_back(time(b));
    }
    return {figures_of(std::move(times_a)), figures_of(std::move(times_b))};
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The same query on the index file: FTS5 match on the title rows, the organization's documents,
// newest first, 50 of them.
const char* kDirectSql =
    "SELECT d.body FROM document_text t JOIN documents d ON d.collection = t.collection AND d.id = t.id"
    " WHERE document_text MATCH 'body : (\"release\"*)' AND t.collection = 'widget' AND t.field = 'title'"
    " AND json_extract(d.body, '$.organizationId') = 'org1'"
    " AND json_extract(d.body, '$.permissions') = 'organization'"
    " ORDER BY json_extract(d.body, '$.updatedAt._seconds') DESC LIMIT 50";

// Runs the direct query on one connection; returns its rows' count.
std::size_t direct_query(sqlite3* connection) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, kDirectSql, -1, &statement, nullptr);
    std::size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace

int main() {
    const std::string load_before = load_average();
    const auto file =
        std::filesystem::temp_directory_path() / ("search-http-bench-" + std::to_string(::getpid()) + ".sqlite");
    auto opened = SearchIndex::open(file);
    if (!opened) {
        std::fprintf(stderr, "Failed to open the index: %s\n", opened.error().message.c_str());
        return 1;
    }
    SearchIndex& index = *opened.value();
    fill(index);

    Settings settings;
    settings.search_parent_key = "bench-parent-key";
    settings.search_admin_key = "bench-admin-key";
    SearchService service(settings, index);
    httplib::Server server;
    service.install(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const std::string key =
        make_scoped_key(settings.search_parent_key,
                        {{"filter_by", "organizationId:=org1 && (permissions:=organization || ownerId:=alice)"},
                         {"expires_at", 4'000'000'000LL}});
    const std::string path =
        "/collections/widget/documents/search?q=release&query_by=title&per_page=50&sort_by=updatedAt._seconds:desc";
    const auto search_once = [&] {
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Get(path, {{"X-TYPESENSE-API-KEY", key}});
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "search failed: %s\n", reply ? reply->body.c_str() : "no reply");
            std::abort();
        }
        return json::parse(reply->body)["hits"].size();
    };
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t found = 0, rows = 0;
    const auto [http, direct] =
        measure_in_turns([&] { found = search_once(); }, [&] { rows = direct_query(db); }, kRounds);
    // The same four made directly, each on a connection of its own: what the machine allows at the time.
    std::vector<sqlite3*> own(kAtOnce);
    for (auto*& connection : own) sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    const auto [direct_at_once, direct_in_sequence] = measure_in_turns(
        [&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < kAtOnce; ++i) threads.emplace_back(direct_query, own[i]);
            for (auto& thread : threads) thread.join();
        },
        [&] {
            for (int i = 0; i < kAtOnce; ++i) direct_query(own[i]);
        },
        kRounds / kAtOnce);
    for (auto* connection : own) sqlite3_close(connection);
    const auto [at_once, in_sequence] = measure_in_turns(
        [&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < kAtOnce; ++i) threads.emplace_back(search_once);
            for (auto& thread : threads) thread.join();
        },
        [&] {
            for (int i = 0; i < kAtOnce; ++i) search_once();
        },
        kRounds / kAtOnce);
    sqlite3_close(db);

    server.stop();
    listener.join();
    opened.value().reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);

    std::printf("documents %d, hits per page: http %zu, direct %zu; load average %s, %u cores\n", kDocuments, found,
                rows, load_average().c_str(), std::thread::hardware_concurrency());
    std::printf("http   median %.2f ms  p95 %.2f ms\n", http.median_ms, http.p95_ms);
    std::printf("direct median %.2f ms  p95 %.2f ms\n", direct.median_ms, direct.p95_ms);
    const double ratio = http.median_ms / direct.median_ms;
    std::printf("ratio http/direct (median) %.2f, target at most 2.00: %s (load average before %s, after %s)\n", ratio,
                ratio <= 2.0 ? "met" : "MISSED", load_before.c_str(), load_average().c_str());
    std::printf("%d at once median %.2f ms, %d in sequence median %.2f ms\n", kAtOnce, at_once.median_ms, kAtOnce,
                in_sequence.median_ms);
    const double overlap = at_once.median_ms / in_sequence.median_ms;
    std::printf("ratio at once/in sequence (median) %.2f, target at most 0.50: %s\n", overlap,
                overlap <= 0.5 ? "met" : "MISSED");
    std::printf(
        "direct: %d at once median %.2f ms, %d in sequence median %.2f ms, ratio %.2f (the machine's own,"
        " for comparison)\n",
        kAtOnce, direct_at_once.median_ms, kAtOnce, direct_in_sequence.median_ms,
        direct_at_once.median_ms / direct_in_sequence.median_ms);
    return ratio <= 2.0 && overlap <= 0.5 ? 0 : 1;
}
