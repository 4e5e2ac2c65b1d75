// One HTTP GET into memory over libcurl, with the progress the updater reports on its channel.
//
// Blocking; call it from a runtime task, never from the main thread. Each call owns its own handle.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::plugins {

struct DownloadObserver {
    // Once, before any chunk: the announced length, or nothing when the server sent none.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    // Bytes received since the previous call.
    std::function<void(std::size_t chunk_length)> progress;
};

struct HttpLimits {
    std::size_t max_bytes = 512u * 1024 * 1024;
    long connect_timeout_seconds = 30;
    long timeout_seconds = 0;  // 0: none; large downloads may take long
};

// Only http and https, redirects included. A body shorter than its announced length is an error.
Result<std::vector<std::uint8_t>> http_get(std::string_view url, const HttpLimits& limits,
                                           const DownloadObserver* observer = nullptr);

}  // namespace ostrelle::plugins
