#include "membership.h"

namespace ostrelle::service {

namespace {
// The emulators' table of organization members (emulators/README.md).
constexpr std::string_view kMemberQuery = "SELECT 1 FROM members WHERE organization_id = ?1 AND uid = ?2 LIMIT 1";
constexpr std::string_view kOwnerQuery =
    "SELECT 1 FROM members WHERE organization_id = ?1 AND uid = ?2 AND role = 'owner' LIMIT 1";
}  // namespace

Result<bool> SqliteMembership::is_member(const std::string& organization_id, const std::string& uid) {
    return exists(kMemberQuery, organization_id, uid);
}

Result<bool> SqliteMembership::is_owner(const std::string& organization_id, const std::string& uid) {
    return exists(kOwnerQuery, organization_id, uid);
}

Result<bool> SqliteMembership::exists(std::string_view sql, const std::string& organization_id,
                                      const std::string& uid) {
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        if (!std::filesystem::exists(m_file)) return make_error("Member database does not exist: " + m_file.string());
        auto opened = Database::open(m_file, Database::Mode::ReadOnly);
        if (!opened) return opened.error();
        m_db.emplace(std::move(opened.value()));
    }
    Statement query(m_db->handle(), sql);
    if (!query.ok()) return make_error("Failed to read members: " + m_db->last_error());
    const bool found = query.bind(1, organization_id).bind(2, uid).step();
    if (!query.done_ok()) return make_error("Failed to read members: " + m_db->last_error());
    return found;
}

}  // namespace ostrelle::service
