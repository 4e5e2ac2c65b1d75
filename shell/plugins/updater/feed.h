// The release feed: one JSON document at the configured endpoint.
//
//   {"version": "1.0.6", "notes": "...", "pub_date": "2026-03-01T09:00:00Z",
//    "platforms": {"darwin-aarch64": {"url": "...", "signature": "..."},
//                  "linux-x86_64":   {"url": "...", "signature": "..."}}}
//
// `signature` is the base64 text of the archive's whole ".minisig" file. The archive is the program
// compressed with gzip. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "config/semantic_version.h"

namespace ostrelle::plugins {

struct FeedRelease {
    std::string version_text;
    SemanticVersion version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;  // the decoded ".minisig" text
    std::string raw_json;
};

// The feed's key for the platform this program was built for, e.g. "linux-x86_64".
std::string_view current_platform_key();

Result<FeedRelease> parse_feed(std::string_view json_text, std::string_view platform_key);

}  // namespace ostrelle::plugins
