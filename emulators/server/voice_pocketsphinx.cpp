#include "voice_pocketsphinx.h"

#include <pocketsphinx.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace ostrelle::service {

namespace {

constexpr double kModelRate = 16000.0;
// Half a second of 16 kHz audio: about a tenth of a second of decoding on one core.
constexpr std::size_t kStepSamples = 8000;

// One owner for the configuration and the decoder; the decoder keeps its own reference to the
// configuration, so the decoder is freed first. The decoder is not re-entrant: one call at a time.
class PocketsphinxTranscriber final : public Transcriber {
public:
    PocketsphinxTranscriber(cmd_ln_t* config, ps_decoder_t* decoder) : m_config(config), m_decoder(decoder) {}
    ~PocketsphinxTranscriber() override {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }
    PocketsphinxTranscriber(const PocketsphinxTranscriber&) = delete;
    PocketsphinxTranscriber& operator=(const PocketsphinxTranscriber&) = delete;

    std::string name() const override { return "pocketsphinx"; }

    Result<std::string> transcribe(const DecodedVoice& voice, std::string_view, const KeepGoing& keep_going) override {
        const std::vector<std::int16_t> pcm = to_speech_pcm(voice);
        if (ps_start_utt(m_decoder) < 0) return make_error("Failed to start recognition");
        // In steps, so a decode nobody waits for any more stops within one step.
        for (std::size_t first = 0; first < pcm.size(); first += kStepSamples) {
            if (!keep_going()) {
                ps_end_utt(m_decoder);
                return make_error("Recognition stopped: nobody waits for it");
            }
            const std::size_t count = std::min(kStepSamples, pcm.size() - first);
            if (ps_process_raw(m_decoder, pcm.data() + first, count, FALSE, FALSE) < 0) {
                ps_end_utt(m_decoder);
                return make_error("Failed to recognise the audio");
            }
        }
        if (ps_end_utt(m_decoder) < 0) return make_error("Failed to finish recognition");
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(m_decoder, &score);
        return std::string(hypothesis ? hypothesis : "");
    }

private:
    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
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
        const soxr_error_t failed = soxr_oneshot(rate, kModelRate, 1, held.data(), held.size(), &used,
                                                 resampled.data(), resampled.size(), &made, nullptr, &quality, nullptr);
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
