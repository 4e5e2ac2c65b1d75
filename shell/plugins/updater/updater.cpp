/*
 * Carries an update from the feed to the installed program. check() stores a newer release in
 * m_pending under a fresh id; download() fetches, verifies and keeps its archive for install(),
 * while download_and_install() does both without keeping it. Commands may overlap, so they copy or
 * move what they need out of the table under m_mutex and do network and file work unlocked. The id
 * must come from an earlier check().
 */
#include "updater/updater.h"

#include "updater/install.h"

namespace ostrelle::plugins {
namespace {

// Feeds get their own small cap in place of the configured limit, which is meant for archives.
constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

Error failed(std::string_view action, const Error& cause) {
    return make_error("Failed to " + std::string(action) + ": " + cause.message);
}

// The callbacks hold a reference to `channel`, so the sink must outlive the observer.
// fetch_verified meets this by using both within one call.
DownloadObserver channel_observer(const ChannelSink& channel) {
    DownloadObserver observer;
    observer.started = [&channel](std::optional<std::uint64_t> length) {
        Json data = Json::object();
        // Without an announced length `data` stays an empty object, so the receiver must treat
        // contentLength as optional.
        if (length) data["contentLength"] = *length;
        channel({{"event", "Started"}, {"data", data}});
    };
    observer.progress = [&channel](std::size_t chunk) {
        channel({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
    };
    return observer;
}

}  // namespace

// One endpoint that is not text rejects the settings as a whole. The key is checked only for being
// text here; Updater::create decodes it.
Result<UpdaterSettings> parse_updater_settings(std::string_view json_text) {
    Json json = Json::parse(json_text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return make_error("the updater settings are not a JSON object");
    UpdaterSettings settings;
    auto endpoints = json.find("endpoints");
    if (endpoints == json.end() || !endpoints->is_array() || endpoints->empty()) {
        return make_error("the updater settings name no endpoint");
    }
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) return make_error("an updater endpoint is not text");
        settings.endpoints.push_back(endpoint.get<std::string>());
    }
    auto pubkey = json.find("pubkey");
    if (pubkey == json.end() || !pubkey->is_string()) return make_error("the updater settings have no public key");
    settings.pubkey = pubkey->get<std::string>();
    return settings;
}

// Key and version are parsed before the object exists, so an Updater holds valid ones from the
// start. The constructor is private, which rules out std::make_unique.
Result<std::unique_ptr<Updater>> Updater::create(UpdaterOptions options) {
    auto key = decode_minisign_public_key(options.settings.pubkey);
    if (!key) return failed("read the updater's public key", key.error());
    auto current = parse_semantic_version(options.current_version);
    if (!current) return failed("read the program's version", current.error());
    if (options.settings.endpoints.empty()) return make_error("Failed to start the updater: no endpoint");
    return std::unique_ptr<Updater>(new Updater(std::move(options), key.value(), current.value()));
}

Updater::Updater(UpdaterOptions options, MinisignPublicKey key, SemanticVersion current)
    : m_options(std::move(options)), m_key(key), m_current(std::move(current)) {}

// /proc/self/exe is a Linux link to the executable, so this fails where /proc is not available.
Result<std::filesystem::path> Updater::running_program() {
    std::error_code error;
    auto path = std::filesystem::canonical("/proc/self/exe", error);
    if (error) return make_error("cannot find the running program: " + error.message());
    return path;
}

// Endpoints are asked in order; the first that answers with a valid feed wins.
Result<FeedRelease> Updater::fetch_feed() {
    // A copy, so the tighter size and time limits for feeds leave archive downloads as configured;
    // the connect timeout carries over.
    HttpLimits limits = m_options.limits;
    limits.max_bytes = kMaxFeedBytes;
    limits.timeout_seconds = 60;
    // Overwritten by each failure, so the caller sees the error of the last endpoint tried.
    Error last = make_error("no endpoint");
    for (const auto& endpoint : m_options.settings.endpoints) {
        auto body = http_get(endpoint, limits);
        if (!body) {
            last = body.error();
            continue;
        }
        std::string_view text(reinterpret_cast<const char*>(body.value().data()), body.value().size());
        auto release = parse_feed(text, m_options.platform_key);
        // A feed without a build for this platform counts as a failure and the next endpoint is
        // asked. A valid feed ends the search even if its version is old, because versions are
        // compared only in check().
        if (release) return release;
        last = release.error();
    }
    return last;
}

Result<Json> Updater::check() {
    auto release = fetch_feed();
    if (!release) return failed("check for updates", release.error());
    // An equal or older version gives null: a program at 1.0.6 is not offered 1.0.6.
    if (compare_semantic_versions(release.value().version, m_current) != std::strong_ordering::greater)
        return Json(nullptr);
    const FeedRelease& offered = release.value();
    // Parsing raw_json without error handling relies on parse_feed having already accepted the
    // same text.
    Json metadata = {{"available", true},
                     {"currentVersion", m_options.current_version},
                     {"version", offered.version_text},
                     {"date", offered.date},
                     {"body", offered.notes},
                     {"rawJson", Json::parse(offered.raw_json)}};
    std::lock_guard lock(m_mutex);
    // Each successful offer gets a new id, even for the same release, so two checks may leave
    // entries 1 and 2 side by side.
    std::int64_t rid = m_next_rid++;
    m_pending.emplace(rid, Pending{offered, {}});
    metadata["rid"] = rid;
    return metadata;
}

// Returns a copy, which stays valid after the lock is released even if another command erases the
// entry.
Result<FeedRelease> Updater::release_of(std::int64_t rid) {
    std::lock_guard lock(m_mutex);
    auto found = m_pending.find(rid);
    if (found == m_pending.end()) return make_error("no pending update with id " + std::to_string(rid));
    return found->second.release;
}

Result<std::vector<std::uint8_t>> Updater::fetch_verified(const FeedRelease& release, const ChannelSink& channel) {
    auto observer = channel_observer(channel);
    auto archive = http_get(release.url, m_options.limits, &observer);
    if (!archive) return failed("download the update", archive.error());
    // Sent once all bytes have arrived but before the signature check, so "Finished" does not mean
    // the update was accepted; the command's result tells that.
    channel({{"event", "Finished"}});
    auto verified = verify_minisign(m_key, release.signature, archive.value());
    if (!verified) return failed("verify the update's signature", verified.error());
    return archive;
}

Result<void> Updater::download(std::int64_t rid, const ChannelSink& channel) {
    auto release = release_of(rid);
    if (!release) return failed("download the update", release.error());
    auto archive = TRY(fetch_verified(release.value(), channel));
    std::lock_guard lock(m_mutex);
    // Looked up again because the lock was free during the download and an overlapping command may
    // have erased the entry. The archive is then dropped.
    auto found = m_pending.find(rid);
    if (found != m_pending.end()) found->second.verified_archive = std::move(archive);
    return {};
}

Result<void> Updater::install(std::int64_t rid) {
    std::vector<std::uint8_t> archive;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_pending.find(rid);
        if (found == m_pending.end() || found->second.verified_archive.empty()) {
            return make_error("Failed to install the update: it has not been downloaded");
        }
        // Taking the archive and erasing the entry under one lock lets only one of two overlapping
        // installs use it. The entry is gone even if the installation fails, so another attempt
        // starts with check().
        archive = std::move(found->second.verified_archive);
        m_pending.erase(found);
    }
    auto installed = install_archive(archive, m_options.installed_program);
    if (!installed) return failed("install the update", installed.error());
    return {};
}

Result<void> Updater::download_and_install(std::int64_t rid, const ChannelSink& channel) {
    auto release = release_of(rid);
    if (!release) return failed("download the update", release.error());
    auto archive = TRY(fetch_verified(release.value(), channel));
    auto installed = install_archive(archive, m_options.installed_program);
    if (!installed) return failed("install the update", installed.error());
    std::lock_guard lock(m_mutex);
    // Reached only on success, so after a failure the same id can be tried again. Erasing an id
    // that is already gone does nothing.
    m_pending.erase(rid);
    return {};
}

}  // namespace ostrelle::plugins
