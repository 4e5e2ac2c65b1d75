// Voice uploads: decoding one complete Ogg Vorbis file, and the transcriber behind one small interface.
// Decoding is pure and runs on any thread; a Transcriber says its own contract.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::service {

struct DecodedVoice {
    int channels = 0;
    long sample_rate = 0;
    std::vector<float> samples;  // interleaved
    double duration_seconds() const {
        return channels > 0 && sample_rate > 0 ? static_cast<double>(samples.size()) / channels / sample_rate : 0.0;
    }
};

// Longest recording the voice endpoint takes: the program's chunks last seconds, and decoding holds
// every sample in memory.
inline constexpr double kMaxVoiceSeconds = 300.0;

// The length of one whole Ogg Vorbis file, read from its headers and its last page without decoding
// any audio; the same refusals as `decode_voice`.
Result<double> voice_seconds(std::string_view file);

// Refuses anything but one whole Ogg bitstream carrying Vorbis audio, ending with its last page:
// the upload form always holds one complete file. Stops with an error past `max_seconds` of audio,
// whatever the last page claimed.
Result<DecodedVoice> decode_voice(std::string_view file, double max_seconds = kMaxVoiceSeconds);

// Asked between the steps of a decode, on the decoding thread; false ends the decode early with an
// error, for a client that has gone.
using KeepGoing = std::function<bool()>;

// What one recording's source carries from one chunk to the next (the pool keeps one per stream): the
// end of its last chunk, and the recogniser's running normalisation of that source's sound.
struct VoiceStream {
    DecodedVoice tail;                 // in the last chunk's format; empty when the next does not follow on
    std::vector<float> normalisation;  // the recogniser's own; empty for a new stream
    std::string chunk;                 // the id the client gave the last chunk; empty for none
    int tentative = -1;                // how many of the last chunk's last words are tentative; -1: none may be
};

// One chunk's words. The last `tentative` lie in its tail and the next chunk may say them again (-1:
// it may not); `revised` is how many of the last chunk's tentative words the words this one starts
// with replace (-1: none, its words in that tail were left out).
struct HeardVoice {
    std::string text;
    int tentative = -1;
    int revised = -1;
};

// Turns decoded audio into text. One call at a time per object; `TranscriberPool` shares a set of
// them between the server's threads.
class Transcriber {
public:
    virtual ~Transcriber() = default;
    virtual std::string name() const = 0;
    virtual Result<std::string> transcribe(const DecodedVoice& voice, std::string_view language,
                                           const KeepGoing& keep_going) = 0;
    // `voice` as the continuation of `stream`: its tail is heard again before `voice`, and `stream` then
    // follows on from `voice`. The words that lie in the tail are left out, unless the last chunk marked
    // them tentative: then they are said again and replace those. A chunk is marked only when it has
    // an id (`chunk`, which the client names in its revisions). Without a recogniser that can, the
    // stream is not used.
    virtual Result<HeardVoice> transcribe_following(const DecodedVoice& voice, std::string_view language,
                                                    const KeepGoing& keep_going, VoiceStream& stream,
                                                    std::string_view chunk) {
        (void)stream, (void)chunk;
        auto text = transcribe(voice, language, keep_going);
        if (!text) return text.error();
        return HeardVoice{std::move(text.value())};
    }
};

// Names the duration and the channel layout, deterministically; used where no speech engine serves.
std::unique_ptr<Transcriber> make_describing_transcriber();

}  // namespace ostrelle::service
