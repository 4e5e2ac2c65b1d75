// Who belongs to which organization, and who owns it, read from the emulators' SQLite database on every question,
// so a member added by the callables counts at once. Any thread: guarded by `m_mutex`.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "sqlite_db.h"

namespace ostrelle::service {

class Membership {
public:
    virtual ~Membership() = default;
    virtual Result<bool> is_member(const std::string& organization_id, const std::string& uid) = 0;
    virtual Result<bool> is_owner(const std::string& organization_id, const std::string& uid) = 0;
};

class SqliteMembership final : public Membership {
public:
    explicit SqliteMembership(std::filesystem::path file) : m_file(std::move(file)) {}
    Result<bool> is_member(const std::string& organization_id, const std::string& uid) override;
    Result<bool> is_owner(const std::string& organization_id, const std::string& uid) override;

private:
    Result<bool> exists(std::string_view sql, const std::string& organization_id, const std::string& uid);

    std::mutex m_mutex;
    std::filesystem::path m_file;
    std::optional<Database> m_db;  // opened on first use, since the emulators may create the file later
};

}  // namespace ostrelle::service
