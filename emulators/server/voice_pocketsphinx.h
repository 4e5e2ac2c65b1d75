// Offline speech recognition with Debian's pocketsphinx and its US English model.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "voice.h"

namespace ostrelle::service {

// Loads the acoustic model, language model and dictionary under `model_dir` (for example
// /usr/share/pocketsphinx/model/en-us). Each object holds one decoder, which takes one call at a time.
Result<std::unique_ptr<Transcriber>> make_pocketsphinx_transcriber(const std::filesystem::path& model_dir);

// Mixes to mono and resamples to the 16 kHz the model expects, as 16-bit samples.
std::vector<std::int16_t> to_speech_pcm(const DecodedVoice& voice);

}  // namespace ostrelle::service
