// How a system audio status reads in failure texts:
// os::Error { raw: R, fcc: "F", help: "H" }.
#pragma once

#include <string>

#include "tap/audio_system.h"

namespace ostrelle {

// The lookup page for system status codes; the status follows "?search=".
inline constexpr const char* kStatusLookupPage = "https://www.osstatus.com/search/results";

// R is the signed decimal status, F its four bytes most significant first (a byte outside
// 32..126 shows as "."), H the lookup page with "?search=" and R.
std::string render_status(tap::OsStatus status);

}  // namespace ostrelle
