#include "storage_rules.h"

#include <vector>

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

RuleDecision check_write(const std::optional<std::string>& uid, std::string_view name, std::uint64_t size,
                         Membership& members) {
    if (!valid_object_name(name)) return {Verdict::BadName, "invalid object name"};
    if (!uid) return refuse("a signed-in caller is required");
    if (size > kMaxObjectBytes) return refuse("the object is larger than 100 MB");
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
    }
    return check_membership(*uid, parts[1], members);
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
