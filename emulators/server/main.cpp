// The local stand-in for the hosted storage, AI and search services: three loopback HTTP servers in one
// process. Start-up runs on the main thread; each server then listens on a thread of its own, and the
// main thread waits for SIGINT or SIGTERM to stop them.
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "ai_service.h"
#include "http_common.h"
#include "membership.h"
#include "search_index.h"
#include "search_service.h"
#include "settings.h"
#include "storage_service.h"
#include "voice_pocketsphinx.h"
#include "web_reader.h"

namespace {

using namespace ostrelle;
using namespace ostrelle::service;

std::filesystem::path settings_path(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag.rfind("--settings=", 0) == 0) return std::string(flag.substr(11));
        if (flag == "--settings" && i + 1 < argc) return argv[i + 1];
    }
    return "emulators/settings.json";
}

Result<Settings> read_settings(int argc, char** argv) {
    auto settings = load_settings(settings_path(argc, argv));
    if (!settings) return settings;
    if (auto applied = apply_flags(settings.value(), argc, argv); !applied) return applied.error();
    if (settings.value().database.empty()) settings.value().database = settings.value().data_dir / "service.sqlite";
    std::error_code error;
    std::filesystem::create_directories(settings.value().data_dir, error);
    if (error) return make_error("Failed to create the data directory: " + error.message());
    return settings;
}

Result<std::unique_ptr<SearchIndex>> open_index(const Settings& settings) {
    auto index = SearchIndex::open(settings.data_dir / "search.sqlite");
    if (!index) return index;
    // The fields the service's documents have and its clients filter on, so that a filter on one of
    // them is answered before any document carries it.
    const std::vector<std::string> entry_fields = {"organizationId",
                                                   "ownerId",
                                                   "permissions",
                                                   "archived",
                                                   "channelPrivate",
                                                   "channelReaders",
                                                   "createdAt._seconds",
                                                   "updatedAt._seconds",
                                                   "attributes.daily.type",
                                                   "attributes.label",
                                                   "properties.WORK.status.value.id",
                                                   "properties.WORK.assignee.value"};
    const std::vector<std::string> chat_fields = {"organizationId", "ownerId", "createdAt._seconds",
                                                  "updatedAt._seconds"};
    for (const auto& [name, fields] : {std::pair{"widget", &entry_fields}, std::pair{"aiChat", &chat_fields}}) {
        if (auto made = index.value()->ensure_collection(name); !made) return made.error();
        if (auto declared = index.value()->declare_fields(name, *fields); !declared) return declared.error();
    }
    return index;
}

// The configured engine's pool, or describing ones when pocketsphinx cannot load its model.
std::unique_ptr<TranscriberPool> make_transcribers(const Settings& settings) {
    const PoolLimits limits{settings.speech_decoders > 0 ? settings.speech_decoders : default_decoder_count(),
                            settings.speech_reply_seconds};
    if (settings.speech_engine == "pocketsphinx") {
        auto pool =
            TranscriberPool::create([&] { return make_pocketsphinx_transcriber(settings.speech_model_dir); }, limits);
        if (pool) return std::move(pool.value());
        std::cerr << "service: " << pool.error().message << "; voice uploads get a description instead" << '\n';
    }
    auto pool = TranscriberPool::create(
        [] { return Result<std::unique_ptr<Transcriber>>(make_describing_transcriber()); }, limits);
    return std::move(pool.value());
}

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

// An exception that escapes ends the server through std::terminate, which prints it: the right end
// for a local stand-in that cannot go on.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    auto settings = read_settings(argc, argv);
    if (!settings) {
        std::cerr << "service: " << settings.error().message << '\n';
        return 2;
    }
    const Settings& config = settings.value();
    // Block the stop signals before any thread starts, so only the main thread receives them.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto index = open_index(config);
    if (!index) {
        std::cerr << "service: " << index.error().message << '\n';
        return 1;
    }
    SqliteMembership members(config.database);
    StorageService storage(config, members);
    if (auto prepared = storage.prepare(); !prepared) {
        std::cerr << "service: " << prepared.error().message << '\n';
        return 1;
    }
    AiService ai(config, make_transcribers(config));
    SearchService search(config, *index.value());

    httplib::Server storage_server, ai_server, search_server;
    // The desktop program's pages come from its own origin; browsers on loopback are allowed anyway.
    const std::vector<std::string> app_origins{"app://localhost"};
    install_cors(storage_server, {app_origins,
                                  "Authorization, Content-Type, X-Goog-Upload-Protocol, X-Goog-Upload-Command, "
                                  "X-Goog-Upload-Header-Content-Length, X-Goog-Upload-Header-Content-Type, "
                                  "X-Goog-Upload-Offset, X-Firebase-Storage-Version, X-Firebase-GMPID, "
                                  "X-Firebase-AppCheck, Range",
                                  "X-Goog-Upload-Status, X-Goog-Upload-URL, X-Goog-Upload-Size-Received, "
                                  "X-Goog-Upload-Chunk-Granularity, Content-Range, Content-Length, Accept-Ranges"});
    // The page reader is asked with X-Return-Format, which the page's fetch sends as a custom header.
    // A busy voice reply says when to come back; the page reads it to time its next try.
    install_cors(ai_server, {app_origins, "Authorization, Content-Type, X-Return-Format", "Retry-After"});
    install_cors(search_server, {app_origins, "X-TYPESENSE-API-KEY, Content-Type", ""});
    storage.install(storage_server);
    ai.install(ai_server);
    install_web_reader(ai_server, {config.public_host, config.ai_port});
    search.install(search_server);

    const std::pair<httplib::Server*, int> servers[] = {
        {&storage_server, config.storage_port}, {&ai_server, config.ai_port}, {&search_server, config.search_port}};
    for (const auto& [server, port] : servers) {
        if (!bind_loopback(*server, port)) {
            std::cerr << "service: failed to bind 127.0.0.1:" << port << '\n';
            return 1;
        }
    }
    std::vector<std::thread> threads;
    for (const auto& [server, port] : servers) threads.emplace_back([server = server] { server->listen_after_bind(); });
    // The library's stop() does nothing until the accept loop runs, so a stop signal that came earlier
    // would leave a server running: wait for every loop first.
    for (const auto& [server, port] : servers) {
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "service: storage on 127.0.0.1:" << config.storage_port << ", ai on 127.0.0.1:" << config.ai_port
              << ", search on 127.0.0.1:" << config.search_port << '\n'
              << std::flush;

    int received = 0;
    sigwait(&signals, &received);
    for (const auto& [server, port] : servers) server->stop();
    for (auto& thread : threads) thread.join();
    std::cout << "service: stopped\n" << std::flush;
    return 0;
}
