// The application handle: how native code hands an event to every page of the web view.
//
// The shell implements it over the web view; tests use a recording implementation.
// emit() may be called from any thread; implementations serialise the hand-over themselves.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrelle {

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Broadcasts `event` with a payload that is already JSON text. A refused or failed
    // hand-over comes back as an error; the caller reports it in its own words.
    virtual Result<void> emit(std::string_view event, std::string json_payload) = 0;
};

}  // namespace ostrelle
