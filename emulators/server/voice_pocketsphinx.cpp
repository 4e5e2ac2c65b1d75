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

    Result<std::string> transcribe_following(const DecodedVoice& voice, std::string_view language,
                                             const KeepGoing& keep_going, VoiceStream& stream) override {
        set_normalisation(stream.normalisation.empty() ? m_initial_normalisation : stream.normalisation);
        const bool follows = !stream.tail.samples.empty() && stream.tail.channels == voice.channels &&
                             stream.tail.sample_rate == voice.sample_rate;
        std::string text;
        if (!follows) {
            auto heard = transcribe(voice, language, keep_going);
            if (!heard) return heard;
            text = std::move(heard.value());
        } else {
            DecodedVoice joined{voice.channels, voice.sample_rate, stream.tail.samples};
            joined.samples.insert(joined.samples.end(), voice.samples.begin(), voice.samples.end());
            const auto heard_before =
                static_cast<std::size_t>(std::lround(stream.tail.duration_seconds() * kModelRate));
            int border = 0;
            if (auto decoded = decode(to_speech_pcm(joined), keep_going, heard_before, &border); !decoded)
                return decoded.error();
            text = words_after(border);
        }
        stream.normalisation = normalisation();
        stream.tail = last_seconds(voice, kTailSeconds);
        return text;
    }

private:
    // `heard_before` samples at the start are the last chunk's tail: they go in as a step of their own,
    // and the frames the recogniser kept of them are noted in `heard_before_frames`.
    Result<void> decode(const std::vector<std::int16_t>& pcm, const KeepGoing& keep_going, std::size_t heard_before = 0,
                        int* heard_before_frames = nullptr) {
        if (ps_start_utt(m_decoder) < 0) return make_error("Failed to start recognition");
        // In steps, so a decode nobody waits for any more stops within one step.
        for (std::size_t first = 0; first < pcm.size();) {
            if (!keep_going()) {
                ps_end_utt(m_decoder);
                return make_error("Recognition stopped: nobody waits for it");
            }
            const std::size_t step_end = first < heard_before ? heard_before : first + kStepSamples;
            const std::size_t count = std::min(step_end, pcm.size()) - first;
            if (ps_process_raw(m_decoder, pcm.data() + first, count, FALSE, FALSE) < 0) {
                ps_end_utt(m_decoder);
                return make_error("Failed to recognise the audio");
            }
            first += count;
            if (first == heard_before && heard_before_frames) *heard_before_frames = ps_get_n_frames(m_decoder);
        }
        if (ps_end_utt(m_decoder) < 0) return make_error("Failed to finish recognition");
        return {};
    }

    // The last hypothesis' words after its first `border` frames: a word belongs to the chunk that holds
    // most of it, so one cut at the border is said once. The recogniser counts only the frames it kept
    // (it drops silence), and its segments' frames run on from the utterances before; the first
    // segment, the utterance's start, gives the offset.
    std::string words_after(int border) {
        std::string text;
        bool started = false;
        int offset = 0;
        for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
            int first = 0, last = 0;
            ps_seg_frames(seg, &first, &last);
            if (!started) offset = first, started = true;
            const std::string word = spoken_word(ps_seg_word(seg));
            if (word.empty() || (first + last) / 2.0 - offset < border) continue;
            if (!text.empty()) text += ' ';
            text += word;
        }
        return text;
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
