// Where a system audio status becomes a Result. The tap layer speaks in statuses and out
// parameters, as the system's own calls do; the recording code works in results, and this is the
// one place between the two.
//
// A status reads in failure texts as os::Error { raw: R, fcc: "F", help: "H" }.
// Any thread; the reads call the audio system from the calling thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "tap/audio_system.h"

namespace ostrelle {

// The lookup page for system status codes; the status follows "?search=".
inline constexpr const char* kStatusLookupPage = "https://www.osstatus.com/search/results";

// R is the signed decimal status, F its four bytes most significant first (a byte outside
// 32..126 shows as "."), H the lookup page with "?search=" and R.
std::string render_status(tap::OsStatus status);

// Success for kNoError; otherwise an error whose message is the rendered status, for the caller
// to put its own "Failed to ...: " in front of.
Result<void> checked(tap::OsStatus status);

// The property reads of the recording commands, failing as checked() does.
Result<tap::ObjectId> default_output_device(tap::AudioSystem& system);
Result<std::vector<tap::ObjectId>> devices(tap::AudioSystem& system);
Result<std::string> tap_uid(tap::AudioSystem& system, tap::ObjectId tap);
Result<tap::StreamDescription> tap_stream_description(tap::AudioSystem& system, tap::ObjectId tap);
Result<double> nominal_sample_rate(tap::AudioSystem& system, tap::ObjectId device);

}  // namespace ostrelle
