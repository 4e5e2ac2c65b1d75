// Hands work to the main thread, where the toolkit lives.
#pragma once

#include <functional>

namespace ostrelle::shell {

// Any thread; never blocks. `work` runs later on the main loop, never inside this call.
void post_to_main(std::function<void()> work);

}  // namespace ostrelle::shell
