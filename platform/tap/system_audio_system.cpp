#include "tap/audio_system.h"
#include "tap/pulse/pulse_audio_system.h"

namespace ostrelle::tap {

std::shared_ptr<AudioSystem> system_audio_system() {
    static const std::shared_ptr<AudioSystem> system = pulse::make_pulse_audio_system();
    return system;
}

}  // namespace ostrelle::tap
