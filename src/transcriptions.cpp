#include "transcriptions.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "transcription_key.h"  // generated from the build setting

namespace ostrelle {
namespace {

Error http_client_error(std::string_view cause) {
    return make_error("Failed to create HTTP client: " + std::string(cause));
}

Result<void> init_curl_once() {
    static CURLcode code = CURLE_FAILED_INIT;
    static std::once_flag once;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) return http_client_error(curl_easy_strerror(code));
    return {};
}

Result<void> apply_settings(CURL* handle, const HttpClientSettings& settings) {
    const std::pair<CURLoption, long> options[] = {
        {CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count())},
        {CURLOPT_TIMEOUT_MS, static_cast<long>(settings.request_timeout.count())},
        // Pooled connections idle for longer than this are closed instead of reused.
        {CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_connection_timeout.count())},
        // libcurl bounds its connection cache per handle, not per host; this client only
        // ever talks to the one transcription host, so the two are the same.
        {CURLOPT_MAXCONNECTS, settings.max_idle_connections},
    };
    for (const auto& [option, value] : options) {
        const CURLcode code = curl_easy_setopt(handle, option, value);
        if (code != CURLE_OK) return http_client_error(curl_easy_strerror(code));
    }
    return {};
}

// Rust-like debug text of an error, with the message quoted and escaped.
std::string debug_form(const Error& error) {
    std::string text = "Error { message: \"";
    for (const char c : error.message) {
        if (c == '"' || c == '\\') text.push_back('\\');
        text.push_back(c);
    }
    return text + "\" }";
}

// Back-off after failed encodings: 100 ms, doubled per failure up to 5 s, reset on success.
class Backoff {
public:
    std::chrono::milliseconds current() const { return m_current; }
    void reset() { m_current = kInitialBackoff; }
    void grow() { m_current = std::min(m_current * 2, kMaximumBackoff); }

private:
    std::chrono::milliseconds m_current = kInitialBackoff;
};

void deliver(OggFile file, const runtime::Sender<OggFile>& files, runtime::Console& console) {
    console.out("Transcription successful");
    if (auto sent = files.send(std::move(file)); !sent)
        console.err("Failed to send transcription result: " + sent.error().message);
}

// Runs one segment through an encoding task under the time limit and adjusts the back-off.
void process_segment(AudioChunk segment, const runtime::Sender<OggFile>& files, const PipelineEnv& env,
                     const SegmentEncoder& encoder, Backoff& backoff) {
    runtime::Console& console = *env.console;
    console.out("===== START ==== Processing transcription request of " + std::to_string(segment.samples.size()) +
                " samples");
    // The task owns its samples, so an abandoned task never touches the worker's memory.
    auto task = env.runtime->spawn([samples = std::move(segment.samples), rate = segment.sample_rate,
                                    channels = segment.channels, encoder,
                                    &console] { return encode_task(samples, rate, channels, encoder, console); });
    if (!env.clock->wait_for(task.state(), kEncodeTimeLimit)) {
        // The task runs on to its end; dropping its handle discards the file.
        console.err("Transcription timeout");
        env.clock->sleep_for(backoff.current());
        return;
    }
    Result<Result<OggFile>> outcome = task.join();
    const Error* failure = !outcome ? &outcome.error() : !outcome.value() ? &outcome.value().error() : nullptr;
    if (failure == nullptr) {
        deliver(std::move(outcome.value().value()), files, console);
        backoff.reset();
        return;
    }
    console.err("Transcription error: " + debug_form(*failure));
    env.clock->sleep_for(backoff.current());
    backoff.grow();
}

}  // namespace

std::string_view configured_service_key() { return kConfiguredServiceKey; }

void HttpClient::Deleter::operator()(void* handle) const { curl_easy_cleanup(static_cast<CURL*>(handle)); }

Result<HttpClient> HttpClient::create(const HttpClientSettings& settings) {
    TRY(init_curl_once());
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return http_client_error("curl_easy_init returned no handle");
    HttpClient client(handle);
    TRY(apply_settings(handle, settings));
    return client;
}

Result<TranscriptionsService> TranscriptionsService::create(std::string service_key) {
    auto client = TRY(HttpClient::create(HttpClientSettings{}));
    return TranscriptionsService(std::move(service_key), std::move(client));
}

Result<OggFile> encode_task(std::span<const float> samples, std::uint64_t sample_rate, std::uint16_t channels,
                            const SegmentEncoder& encoder, runtime::Console& console) {
    Result<OggFile> file = encoder(samples, sample_rate, channels);
    if (!file) return make_error("Failed to compress audio data: " + file.error().message);
    console.out("===== END ==== Processing transcription request of " + std::to_string(samples.size()) + " samples");
    return file;
}

// The channel ends are taken, not borrowed: the file channel closes when this returns and drops them.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void transcription_worker(runtime::Receiver<AudioChunk> segments, runtime::Sender<OggFile> files, PipelineEnv env,
                          const SegmentEncoder& encoder) {
    Backoff backoff;
    for (auto segment = segments.recv(); segment; segment = segments.recv())
        process_segment(std::move(segment).value(), files, env, encoder, backoff);
}

}  // namespace ostrelle
