// A fixed set of transcribers shared by the AI server's threads. Each request waits its turn for a
// free one and decodes on its own thread; a request whose client has gone leaves the queue or stops
// its decode, and one that could not be answered in time is refused at once as busy.
//
// Thread contract: any thread; every member is guarded by `m_mutex`, and `transcribe` blocks its caller
// while it waits and decodes. `still_wanted` is called on the caller's thread only, never under the lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "voice.h"

namespace ostrelle::service {

struct PoolLimits {
    int decoders = 1;
    // The longest a reply may take, wait and decode, before its client gives up: the page waits
    // 15 s for the reply's headers, and its upload takes some of that.
    double reply_seconds = 12.0;
};

// The decoders a machine gets unless told otherwise: its cores less one, at least one.
int default_decoder_count();

enum class VoiceVerdict { Transcribed, Busy, Abandoned, Failed };

struct PoolReply {
    VoiceVerdict verdict = VoiceVerdict::Failed;
    std::string text;  // the words, or why there are none
    // Busy only: the seconds after which the queue ahead should have shrunk enough to answer in time.
    int retry_after_seconds = 0;
    // Transcribed only, as `HeardVoice` says: the last words that are tentative (-1: none may be), and
    // how many of the tentative words of the chunk named `revises` this one's first words replace.
    int tentative = -1;
    std::string revises = {};
    int revised = -1;
};

struct PoolStats {
    int decoders = 0;
    int waiting = 0;
    int running = 0;
    long transcribed = 0;
    long abandoned = 0;  // dropped, queued or running, because the client had gone
    long refused = 0;    // answered busy
};

using TranscriberFactory = std::function<Result<std::unique_ptr<Transcriber>>()>;

class TranscriberPool {
public:
    // Makes `limits.decoders` transcribers; fails with the first failure to make one.
    static Result<std::unique_ptr<TranscriberPool>> create(const TranscriberFactory& make, PoolLimits limits);

    // `stream` names the recording and source the audio comes from, empty for none: its chunks go to the
    // decoder that had its last one when that one is free, and each follows on from the last (the
    // recogniser hears the last one's end again, and keeps its normalisation of that source). `chunk`
    // is the client's id for this one, empty for none; only a chunk with one is ever revised.
    PoolReply transcribe(const DecodedVoice& voice, std::string_view language, const KeepGoing& still_wanted,
                         const std::string& stream = {}, const std::string& chunk = {});

    PoolStats stats() const;
    // Waits until `holds` is true of the stats or `limit` has passed; says which.
    bool wait_until(const std::function<bool(const PoolStats&)>& holds, std::chrono::milliseconds limit) const;

private:
    struct Waiter {
        double audio_seconds = 0;
    };
    using Clock = std::chrono::steady_clock;
    struct StreamState {
        VoiceStream memory;
        const Transcriber* decoder = nullptr;  // the one that had its last chunk
        Clock::time_point last_arrival;
        unsigned long latest = 0;  // the arrival number of the chunk whose memory is kept
        bool decoding = false;     // a chunk with the memory is decoding
        int users = 0;             // requests between their turn and their end; forgotten only at none
    };

    TranscriberPool(std::vector<std::unique_ptr<Transcriber>> decoders, PoolLimits limits);
    PoolStats stats_locked() const;
    bool must_wait_locked() const;
    double reply_estimate_locked(double audio_seconds) const;
    bool wait_for_turn(std::unique_lock<std::mutex>& lock, const Waiter& me, const KeepGoing& still_wanted);
    std::unique_ptr<Transcriber> take_decoder_locked(const StreamState* stream);
    void forget_old_streams_locked(Clock::time_point now);
    void finish_locked(std::unique_ptr<Transcriber> decoder, double audio_seconds, double decode_seconds,
                       bool measured);

    const PoolLimits m_limits;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;               // every change of the state below
    std::vector<std::unique_ptr<Transcriber>> m_idle;        // guarded by m_mutex
    std::deque<const Waiter*> m_queue;                       // guarded by m_mutex; first come, first served
    double m_queued_audio = 0;                               // guarded by m_mutex
    double m_running_audio = 0;                              // guarded by m_mutex
    double m_seconds_per_audio_second = 0.4;                 // guarded by m_mutex; measured as decodes end
    int m_running = 0;                                       // guarded by m_mutex
    long m_transcribed = 0, m_abandoned = 0, m_refused = 0;  // guarded by m_mutex
    std::map<std::string, StreamState> m_streams;            // guarded by m_mutex
    unsigned long m_arrivals = 0;                            // guarded by m_mutex
};

}  // namespace ostrelle::service
