// The page-side half of the bridge and the drag-region script, as injected at document start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::shell {

extern const std::string_view kBridgeScript;
extern const std::string_view kDragRegionScript;

// The attribute that marks an element as a window drag handle.
inline constexpr std::string_view kDragRegionAttribute = "data-ostrelle-drag-region";

// The bridge script for one window. `token` is this run's secret: the native side answers only
// messages carrying it, which a frame of another origin cannot read.
// `local_origins` like "app://localhost"; other pages get nothing.
std::string bridge_script(std::string_view token, std::string_view window_label,
                          const std::vector<std::string>& local_origins);

}  // namespace ostrelle::shell
