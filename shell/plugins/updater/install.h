// Installs a verified archive (the program compressed with gzip) by atomically replacing the
// installed program: the new program is written beside it and renamed over it, so a failure at any
// step leaves the old program in place. Blocking; runtime tasks only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace ostrelle::plugins {

inline constexpr std::size_t kMaxProgramBytes = 1024u * 1024 * 1024;

Result<void> install_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& installed_program);

}  // namespace ostrelle::plugins
