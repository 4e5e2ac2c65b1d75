// The committed fixture tree that the asset tests read.
#pragma once

#include <filesystem>

namespace ostrelle::test {

inline const std::filesystem::path k_fixture = OSTRELLE_ASSET_FIXTURE_DIR;

}  // namespace ostrelle::test
