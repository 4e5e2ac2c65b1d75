// The one place that names a backend.
#include "audio_input/audio_input.h"
#include "audio_input/pulse/pulse_input.h"

namespace ostrelle::audio_input {

Result<std::shared_ptr<Host>> default_host() { return pulse::make_host(); }

}  // namespace ostrelle::audio_input
