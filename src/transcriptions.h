// The encoding worker of the system-audio pipeline and the transcription service object.
//
// transcription_worker runs as one long-lived task; it takes one segment at a time, has
// a short encode_task encode it under a 30 s limit and sends the file on. Failures slow
// it down by a back-off of 100 ms doubling to 5 s; a time-out keeps the back-off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "chunk_encoder.h"
#include "pipeline_types.h"

namespace ostrelle {

// The access key built into this program (a build setting). Never print or log it.
std::string_view configured_service_key();

struct HttpClientSettings {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{30'000};
    std::chrono::seconds idle_connection_timeout{90};
    long max_idle_connections = 5;
};

// One configured libcurl handle; the pool of idle connections lives in it.
// Thread contract: one thread at a time (libcurl's rule for an easy handle).
class HttpClient {
public:
    static Result<HttpClient> create(const HttpClientSettings& settings);

private:
    struct Deleter {
        void operator()(void* handle) const;
    };
    explicit HttpClient(void* handle) : m_handle(handle) {}
    std::unique_ptr<void, Deleter> m_handle;
};

// Holds the access key and the HTTP client. The native side sends no request with it;
// uploading the files is the web client's work.
class TranscriptionsService {
public:
    // Builds the HTTP client; fails with "Failed to create HTTP client: " and the cause.
    static Result<TranscriptionsService> create(std::string service_key);

    // The one encoder (chunk_encoder.h), under the name the encoding task calls it by.
    static constexpr auto& compress_to_ogg = ostrelle::compress_to_ogg;

    std::size_t service_key_length() const { return m_service_key.size(); }

private:
    TranscriptionsService(std::string service_key, HttpClient client)
        : m_service_key(std::move(service_key)), m_client(std::move(client)) {}

    std::string m_service_key;  // secret: never printed or logged
    HttpClient m_client;
};

using SegmentEncoder =
    std::function<Result<OggFile>(std::span<const float> samples, std::uint64_t sample_rate, std::uint16_t channels)>;

inline constexpr std::chrono::seconds kEncodeTimeLimit{30};
inline constexpr std::chrono::milliseconds kInitialBackoff{100};
inline constexpr std::chrono::milliseconds kMaximumBackoff{5'000};

// Encodes one segment; on the runtime, one task per segment.
Result<OggFile> encode_task(std::span<const float> samples, std::uint64_t sample_rate, std::uint16_t channels,
                            const SegmentEncoder& encoder, runtime::Console& console);

// Returns when the segment channel has no sender left and nothing queued.
void transcription_worker(runtime::Receiver<AudioChunk> segments, runtime::Sender<OggFile> files, PipelineEnv env,
                          const SegmentEncoder& encoder = &TranscriptionsService::compress_to_ogg);

}  // namespace ostrelle
