// The process plugin's logic: `restart` runs the program again in this process (re-exec), so the
// newly installed version starts and this instance ends. `exit` is not offered; the permission table
// refuses it anyway.
//
// Any thread. Descriptors opened without close-on-exec survive the exec; ours are all close-on-exec.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace ostrelle::plugins {

// The arguments this process was started with, read from the kernel (argv[0] first).
Result<std::vector<std::string>> own_arguments();

// Replaces the process image with `program` and `arguments`. Returns only on failure.
Result<void> exec_program(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Restarts the running program (its file as it is now on disk) with its own arguments.
Result<void> restart_program();

}  // namespace ostrelle::plugins
