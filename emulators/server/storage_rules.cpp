#include "storage_rules.h"

#include <vector>

#include "media_type.h"

namespace ostrelle::service {

namespace {

std::vector<std::string_view> segments(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

RuleDecision refuse(std::string reason) { return {Verdict::Refused, std::move(reason)}; }

RuleDecision check_membership(const std::string& uid, std::string_view organization, Membership& members) {
    auto member = members.is_member(std::string(organization), uid);
    if (!member) return refuse(member.error().message);
    if (!member.value()) return refuse("caller is not a member of the organization");
    return {Verdict::Allowed, {}};
}

RuleDecision check_ownership(const std::string& uid, std::string_view organization, Membership& members) {
    auto owner = members.is_owner(std::string(organization), uid);
    if (!owner) return refuse(owner.error().message);
    if (!owner.value()) return refuse("only an owner of the organization may change its icons");
    return {Verdict::Allowed, {}};
}

bool is_organization_icon(std::string_view name) {
    const auto parts = segments(name);
    return parts.size() == 4 && parts[0] == "organizations" && parts[2] == "organizationIcons";
}

}  // namespace

bool valid_object_name(std::string_view name) {
    if (name.empty() || name.size() > 1024) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    for (std::string_view part : segments(name)) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

std::uint64_t max_object_bytes(std::string_view name) {
    return is_organization_icon(name) ? kMaxIconBytes : kMaxObjectBytes;
}

RuleDecision check_write(const std::optional<std::string>& uid, std::string_view name, std::uint64_t size,
                         Membership& members) {
    if (!valid_object_name(name)) return {Verdict::BadName, "invalid object name"};
    if (!uid) return refuse("a signed-in caller is required");
    if (size > max_object_bytes(name))
        return refuse(is_organization_icon(name) ? "an organization icon may be at most 5 MB"
                                                 : "the object is larger than 100 MB");
    const auto parts = segments(name);
    if (parts.size() < 4 || parts[0] != "organizations")
        return refuse("writes are allowed only inside an organization");
    const std::string_view folder = parts[2];
    if (folder == "posts") {
        if (parts.size() != 5) return refuse("posts are stored as posts/{uid}/{file}");
        if (parts[3] != *uid) return refuse("posts may be written only under the caller's own uid");
    } else if (folder != "userIcons" && folder != "organizationIcons") {
        return refuse("unknown folder");
    } else if (parts.size() != 4) {
        return refuse("icons are stored directly in their folder");
    } else if (folder == "organizationIcons") {
        return check_ownership(*uid, parts[1], members);
    }
    return check_membership(*uid, parts[1], members);
}

RuleDecision check_content_type(std::string_view name, std::string_view stored_type) {
    if (!is_organization_icon(name)) return {Verdict::Allowed, {}};
    if (stored_type.substr(0, 6) == "image/" && shown_inline(stored_type)) return {Verdict::Allowed, {}};
    return refuse("an organization icon must be a picture");
}

RuleDecision check_replace(const std::string& uid, std::string_view name, std::string_view uploader,
                           Membership& members) {
    const auto parts = segments(name);
    if (parts.size() < 4 || parts[0] != "organizations")
        return refuse("writes are allowed only inside an organization");
    const std::string_view folder = parts[2];
    const std::string_view owner = !uploader.empty() ? uploader : folder == "posts" ? parts[3] : std::string_view{};
    if (!owner.empty() && owner == uid) return {Verdict::Allowed, {}};
    if (folder == "organizationIcons") {
        auto is_owner = members.is_owner(std::string(parts[1]), uid);
        if (!is_owner) return refuse(is_owner.error().message);
        if (is_owner.value()) return {Verdict::Allowed, {}};
        return refuse("only its uploader or an owner of the organization may change this icon");
    }
    return refuse("only its uploader may change this object");
}

RuleDecision check_read(const std::optional<std::string>& uid, std::string_view name, Membership& members) {
    if (!valid_object_name(name)) return {Verdict::BadName, "invalid object name"};
    if (!uid) return refuse("a signed-in caller or a download token is required");
    const auto parts = segments(name);
    if (parts.size() < 3 || parts[0] != "organizations") return refuse("reads are allowed only inside an organization");
    return check_membership(*uid, parts[1], members);
}

}  // namespace ostrelle::service
