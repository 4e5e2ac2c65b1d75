// The shared states the setup step registers, as commands receive them.
//
// `Guarded<T>` pairs a state with the mutex that guards it; the recording commands hold it for
// their whole run. A holder that failed while holding it leaves it poisoned, and each command
// decides whether to take it over (see recording_commands.h).
#pragma once

#include "poisonable_mutex.h"
#include "recording_context.h"

namespace ostrelle {

template <typename T>
using Guarded = runtime::PoisonableMutex<T>;

}  // namespace ostrelle
