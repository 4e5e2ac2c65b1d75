#include "voice_pocketsphinx.h"

#include <feat.h>
#include <pocketsphinx.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace ostrelle::service {

namespace {

constexpr double kModelRate = 16000.0;
// Half a second of 16 kHz audio: about a tenth of a second of decoding on one core.
constexpr std::size_t kStepSamples = 8000;

// How much of a chunk's end is heard again before the next chunk of its stream: a word or two, so a
// word cut at the chunks' border is heard whole and the next words meet their context.
constexpr double kTailSeconds = 0.6;

// A chunk this short whose end is sound was most likely cut inside a word: the words of its last
// 0.4 s are tentative, and the next chunk, hearing them with what follows (and the 0.2 s before as
// context), says them again. Revising the whole tail did worse: the context then starts cold.
constexpr std::size_t kLongestRevisable = 32000;
constexpr std::size_t kRevisableSamples = 6400;
constexpr std::size_t kEndSamples = 1600;  // its last 0.1 s, in 10 ms frames
constexpr std::size_t kFrameSamples = 160;
// A frame is sound when it is louder than this and than a tenth of the chunk's loudest frame.
constexpr double kQuietestSound = 200.0;

double frame_rms(const std::int16_t* samples) {
    double sum = 0;
    for (std::size_t i = 0; i < kFrameSamples; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / kFrameSamples);
}

// Whether the chunk after its first `heard_before` samples is short, longer than its tail, and its last
// 0.1 s mostly sound.
bool cut_mid_word(const std::vector<std::int16_t>& pcm, std::size_t heard_before) {
    const std::size_t own = pcm.size() - heard_before;
    if (own > kLongestRevisable || own < kRevisableSamples + kEndSamples) return false;
    double loudest = 0;
    for (std::size_t at = heard_before; at + kFrameSamples <= pcm.size(); at += kFrameSamples)
        loudest = std::max(loudest, frame_rms(pcm.data() + at));
    const double threshold = std::max(kQuietestSound, loudest / 10);
    int sound = 0, frames = 0;
    for (std::size_t at = pcm.size() - kEndSamples; at + kFrameSamples <= pcm.size(); at += kFrameSamples, ++frames)
        sound += frame_rms(pcm.data() + at) >= threshold ? 1 : 0;
    return 2 * sound > frames;
}

// A hypothesis' word as the hypothesis text writes it: no fillers, no pronunciation number.
std::string spoken_word(std::string_view word) {
    if (word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+') return {};
    if (word.back() == ')') {
        if (const auto open = word.rfind('('); open != std::string_view::npos) word = word.substr(0, open);
    }
    return std::string(word);
}

DecodedVoice last_seconds(const DecodedVoice& voice, double seconds) {
    const auto channels = static_cast<std::size_t>(voice.channels);
    const std::size_t frames = voice.samples.size() / channels;
    const auto kept = std::min(frames, static_cast<std::size_t>(seconds * static_cast<double>(voice.sample_rate)));
    DecodedVoice tail{voice.channels, voice.sample_rate, {}};
    tail.samples.assign(voice.samples.end() - static_cast<std::ptrdiff_t>(kept * channels), voice.samples.end());
    return tail;
}

// One owner for the configuration and the decoder; the decoder keeps its own reference to the
// configuration, so the decoder is freed first. The decoder is not re-entrant: one call at a time.
class PocketsphinxTranscriber final : public Transcriber {
public:
    PocketsphinxTranscriber(cmd_ln_t* config, ps_decoder_t* decoder)
        : m_config(config), m_decoder(decoder), m_initial_normalisation(normalisation()) {}
    ~PocketsphinxTranscriber() override {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }
    PocketsphinxTranscriber(const PocketsphinxTranscriber&) = delete;
    PocketsphinxTranscriber& operator=(const PocketsphinxTranscriber&) = delete;

    std::string name() const override { return "pocketsphinx"; }

    Result<std::string> transcribe(const DecodedVoice& voice, std::string_view, const KeepGoing& keep_going) override {
        if (auto decoded = decode(to_speech_pcm(voice), keep_going); !decoded) return decoded.error();
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(m_decoder, &score);
        return std::string(hypothesis ? hypothesis : "");
    }

    Result<HeardVoice> transcribe_following(const DecodedVoice& voice, std::string_view, const KeepGoing& keep_going,
                                            VoiceStream& stream, std::string_view chunk) override {
        set_normalisation(stream.normalisation.empty() ? m_initial_normalisation : stream.normalisation);
        // The same chunk sent again does not follow on from itself.
        const bool again = !chunk.empty() && chunk == stream.chunk;
        const bool follows = !again && !stream.tail.samples.empty() && stream.tail.channels == voice.channels &&
                             stream.tail.sample_rate == voice.sample_rate;
        const bool revising = follows && !chunk.empty() && !stream.chunk.empty() && stream.tentative >= 0;
        DecodedVoice joined{voice.channels, voice.sample_rate, follows ? stream.tail.samples : std::vector<float>{}};
        joined.samples.insert(joined.samples.end(), voice.samples.begin(), voice.samples.end());
        const auto pcm = to_speech_pcm(joined);
        const std::size_t heard_before =
            follows ? std::min(pcm.size(),
                               static_cast<std::size_t>(std::lround(stream.tail.duration_seconds() * kModelRate)))
                    : 0;
        const bool marks = !chunk.empty() && cut_mid_word(pcm, heard_before);
        // Marks: where the last chunk's revisable end starts, where this chunk starts, where its own
        // revisable end starts.
        const std::size_t revised_start = heard_before - std::min(heard_before, kRevisableSamples);
        const std::size_t own_end = pcm.size() - std::min(pcm.size() - heard_before, kRevisableSamples);
        std::vector<int> frames;
        if (auto decoded = decode(pcm, keep_going, {revised_start, heard_before, marks ? own_end : pcm.size()}, frames);
            !decoded)
            return decoded.error();
        const auto words = hypothesis_words();
        HeardVoice heard;
        for (const auto& [word, middle] : words) {
            if (middle < frames[revising ? 0 : 1]) continue;
            if (!heard.text.empty()) heard.text += ' ';
            heard.text += word;
            if (marks && middle >= frames[2]) heard.tentative = std::max(heard.tentative, 0) + 1;
        }
        if (marks && heard.tentative < 0) heard.tentative = 0;
        if (revising) heard.revised = stream.tentative;
        stream.normalisation = normalisation();
        stream.tail = last_seconds(voice, kTailSeconds);
        stream.chunk = std::string(chunk);
        stream.tentative = heard.tentative;
        return heard;
    }

private:
    // The samples before each of `marks` (ascending, at most the audio's length) go in as steps of
    // their own, and the frames the recogniser has kept by then are noted in `frames`, one per mark.
    Result<void> decode(const std::vector<std::int16_t>& pcm, const KeepGoing& keep_going,
                        const std::vector<std::size_t>& marks, std::vector<int>& frames) {
        frames.assign(marks.size(), 0);
        if (ps_start_utt(m_decoder) < 0) return make_error("Failed to start recognition");
        std::size_t next_mark = 0;
        const auto note_marks = [&](std::size_t at) {
            for (; next_mark < marks.size() && marks[next_mark] <= at; ++next_mark)
                frames[next_mark] = ps_get_n_frames(m_decoder);
        };
        note_marks(0);
        // In steps, so a decode nobody waits for any more stops within one step.
        for (std::size_t first = 0; first < pcm.size();) {
            if (!keep_going()) {
                ps_end_utt(m_decoder);
                return make_error("Recognition stopped: nobody waits for it");
            }
            std::size_t step_end = std::min(pcm.size(), first + kStepSamples);
            if (next_mark < marks.size()) step_end = std::min(step_end, marks[next_mark]);
            const std::size_t count = step_end - first;
            if (ps_process_raw(m_decoder, pcm.data() + first, count, FALSE, FALSE) < 0) {
                ps_end_utt(m_decoder);
                return make_error("Failed to recognise the audio");
            }
            first += count;
            note_marks(first);
        }
        if (ps_end_utt(m_decoder) < 0) return make_error("Failed to finish recognition");
        return {};
    }
    Result<void> decode(const std::vector<std::int16_t>& pcm, const KeepGoing& keep_going) {
        std::vector<int> frames;
        return decode(pcm, keep_going, {}, frames);
    }

    // The last hypothesis' words, each with its middle frame counted from the utterance's start. A word
    // belongs to the part of the audio that holds most of it, so one cut at a border is said once. The
    // recogniser counts only the frames it kept (it drops silence), and its segments' frames run on
    // from the utterances before; the first segment, the utterance's start, gives the offset.
    std::vector<std::pair<std::string, double>> hypothesis_words() {
        std::vector<std::pair<std::string, double>> words;
        bool started = false;
        int offset = 0;
        for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
            int first = 0, last = 0;
            ps_seg_frames(seg, &first, &last);
            if (!started) offset = first, started = true;
            std::string word = spoken_word(ps_seg_word(seg));
            if (!word.empty()) words.emplace_back(std::move(word), (first + last) / 2.0 - offset);
        }
        return words;
    }

    // The running cepstral mean the recogniser subtracts; it settles over a few utterances of one source.
    std::vector<float> normalisation() const {
        cmn_t* cmn = ps_get_feat(m_decoder)->cmn_struct;
        if (!cmn) return {};
        std::vector<mfcc_t> mean(static_cast<std::size_t>(cmn->veclen));
        cmn_live_get(cmn, mean.data());
        return {mean.begin(), mean.end()};
    }
    void set_normalisation(const std::vector<float>& values) {
        cmn_t* cmn = ps_get_feat(m_decoder)->cmn_struct;
        if (!cmn || values.size() != static_cast<std::size_t>(cmn->veclen)) return;
        const std::vector<mfcc_t> mean(values.begin(), values.end());
        cmn_live_set(cmn, mean.data());
    }

    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
    const std::vector<float> m_initial_normalisation;
};

}  // namespace

std::vector<std::int16_t> to_speech_pcm(const DecodedVoice& voice) {
    std::vector<std::int16_t> out;
    if (voice.channels <= 0 || voice.sample_rate <= 0) return out;
    const auto channels = static_cast<std::size_t>(voice.channels);
    const std::size_t frames = voice.samples.size() / channels;
    std::vector<float> mono(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += voice.samples[frame * channels + c];
        mono[frame] = sum / static_cast<float>(channels);
    }
    const auto rate = static_cast<double>(voice.sample_rate);
    std::vector<float> speech;
    if (voice.sample_rate == static_cast<long>(kModelRate)) {
        speech = std::move(mono);
    } else {
        // A band-limited resampler: averaging neighbouring frames lets 8-24 kHz fold back into the
        // speech band and leaves tones of its own at rates that are not a whole multiple of 16 kHz.
        // The first and last frames are held for a little while, so the filter's edges see the audio
        // go on rather than start from silence.
        const std::size_t hold = frames == 0 ? 0 : std::min<std::size_t>(frames, voice.sample_rate / 50);
        std::vector<float> held;
        held.reserve(frames + 2 * hold);
        held.insert(held.end(), hold, frames == 0 ? 0.0f : mono.front());
        held.insert(held.end(), mono.begin(), mono.end());
        held.insert(held.end(), hold, frames == 0 ? 0.0f : mono.back());
        const auto wanted = static_cast<std::size_t>(std::floor(static_cast<double>(frames) * kModelRate / rate));
        const auto skipped = static_cast<std::size_t>(std::lround(static_cast<double>(hold) * kModelRate / rate));
        std::vector<float> resampled(wanted + 2 * skipped + 16);
        std::size_t used = 0, made = 0;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_error_t failed = soxr_oneshot(rate, kModelRate, 1, held.data(), held.size(), &used, resampled.data(),
                                                 resampled.size(), &made, nullptr, &quality, nullptr);
        if (failed || made <= skipped) return out;
        speech.assign(resampled.begin() + static_cast<std::ptrdiff_t>(skipped),
                      resampled.begin() + static_cast<std::ptrdiff_t>(std::min(made, skipped + wanted)));
    }
    out.reserve(speech.size());
    for (const float sample : speech) {
        const float value = std::clamp(sample, -1.0f, 1.0f);
        out.push_back(static_cast<std::int16_t>(std::lround(value * 32767.0f)));
    }
    return out;
}

Result<std::unique_ptr<Transcriber>> make_pocketsphinx_transcriber(const std::filesystem::path& model_dir) {
    const auto hmm = (model_dir / "en-us").string();
    const auto lm = (model_dir / "en-us.lm.bin").string();
    const auto dict = (model_dir / "cmudict-en-us.dict").string();
    for (const auto& file : {hmm, lm, dict}) {
        if (!std::filesystem::exists(file)) return make_error("Speech model file is missing: " + file);
    }
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                   dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config) return make_error("Failed to configure the speech recogniser");
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return make_error("Failed to load the speech model from " + model_dir.string());
    }
    return std::unique_ptr<Transcriber>(std::make_unique<PocketsphinxTranscriber>(config, decoder));
}

}  // namespace ostrelle::service
