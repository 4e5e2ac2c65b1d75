// Who may read and write which stored object. Pure apart from the membership question; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "membership.h"

namespace ostrelle::service {

inline constexpr std::uint64_t kMaxObjectBytes = 100ull * 1024 * 1024;
// An organization icon is a picture shown small beside every entry.
inline constexpr std::uint64_t kMaxIconBytes = 5ull * 1024 * 1024;

enum class Verdict { Allowed, Refused, BadName };

struct RuleDecision {
    Verdict verdict = Verdict::Refused;
    std::string reason;
};

// Names are keys, yet rules read them as slash-separated segments: an empty, "." or ".." segment,
// a control character or more than 1024 bytes makes the name invalid.
bool valid_object_name(std::string_view name);

// The largest object that may be stored under this name: 5 MB for an organization icon, else 100 MB.
std::uint64_t max_object_bytes(std::string_view name);

// Writes: a signed-in caller, a name under "organizations/{org}/" in one of the three folders, membership
// of that organization, the caller's own uid in the posts folder, ownership of the organization for its
// icons, and at most `max_object_bytes`.
RuleDecision check_write(const std::optional<std::string>& uid, std::string_view name, std::uint64_t size,
                         Membership& members);

// The stored type (`stored_content_type`) an object may have: an organization icon only a picture that
// is shown inline; anything else any type.
RuleDecision check_content_type(std::string_view name, std::string_view stored_type);

// Overwrites, metadata changes and deletes of a stored object, on top of `check_write`: the object's
// uploader, and for an organization icon also an owner of the organization. An object stored before
// uploaders were recorded (`uploader` empty) counts as uploaded by the uid its posts path names; such
// an icon is left to the organization's owners.
RuleDecision check_replace(const std::string& uid, std::string_view name, std::string_view uploader,
                           Membership& members);

// Reads without a download token: a signed-in member of the object's organization.
RuleDecision check_read(const std::optional<std::string>& uid, std::string_view name, Membership& members);

}  // namespace ostrelle::service
