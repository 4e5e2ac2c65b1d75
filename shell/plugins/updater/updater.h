// The updater plugin's logic: check the configured feed, download an offered archive with progress on
// the caller's channel, verify its minisign signature and replace the installed program.
//
// Any thread: commands run as runtime tasks and may overlap; the table of pending updates is guarded
// by m_mutex, and no lock is held during a download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/feed.h"
#include "updater/http.h"
#include "updater/minisign.h"

namespace ostrelle::plugins {

using Json = nlohmann::json;

// The plugin's settings entry: {"endpoints": ["https://…/latest.json"], "pubkey": "<base64 of the key file>"}.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
};
Result<UpdaterSettings> parse_updater_settings(std::string_view json_text);

struct UpdaterOptions {
    UpdaterSettings settings;
    std::string current_version;              // the running program's version
    std::filesystem::path installed_program;  // what an install replaces
    std::string platform_key = std::string(current_platform_key());
    HttpLimits limits;
};

// Receives each download message {"event": "Started"|"Progress"|"Finished", "data": {...}}.
using ChannelSink = std::function<void(const Json& message)>;

class Updater {
public:
    static Result<std::unique_ptr<Updater>> create(UpdaterOptions options);

    // null when the feed offers nothing newer; otherwise {rid, available, currentVersion, version,
    // date, body, rawJson} with `rid` naming the pending update for the commands below.
    Result<Json> check();
    // Downloads and verifies; the verified archive is kept for install().
    Result<void> download(std::int64_t rid, const ChannelSink& channel);
    Result<void> install(std::int64_t rid);
    Result<void> download_and_install(std::int64_t rid, const ChannelSink& channel);

    // The running program's own file, links resolved, so an install replaces the file itself.
    static Result<std::filesystem::path> running_program();

private:
    struct Pending {
        FeedRelease release;
        std::vector<std::uint8_t> verified_archive;
    };

    Updater(UpdaterOptions options, MinisignPublicKey key, SemanticVersion current);
    Result<FeedRelease> fetch_feed();
    Result<FeedRelease> release_of(std::int64_t rid);
    Result<std::vector<std::uint8_t>> fetch_verified(const FeedRelease& release, const ChannelSink& channel);

    UpdaterOptions m_options;
    MinisignPublicKey m_key;
    SemanticVersion m_current;
    std::mutex m_mutex;
    std::map<std::int64_t, Pending> m_pending;  // guarded by m_mutex
    std::int64_t m_next_rid = 1;                // guarded by m_mutex
};

}  // namespace ostrelle::plugins
