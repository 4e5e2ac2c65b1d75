// The audio system over PulseAudio. A process tap is a capture of the default sink's monitor
// (everything the computer plays) as 48 kHz stereo float32; the aggregate device carries the
// tap, and starting it opens the capture, whose reads run the IO proc on the main loop's
// thread with one buffer list per read.
//
// Sub-devices of a description are accepted but not used: the tap alone carries the audio.
// Threads: any thread but the main loop's own. Errors: a server that cannot be reached is
// kStatusNotRunning; a default sink without a monitor is kStatusBadDevice.
#pragma once

#include <memory>

#include "tap/audio_system.h"

namespace ostrelle::tap::pulse {

std::shared_ptr<AudioSystem> make_pulse_audio_system();

}  // namespace ostrelle::tap::pulse
