#include "sqlite_db.h"

#include <mutex>
#include <utility>

namespace ostrelle::service {

Statement::Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        m_statement = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

Statement& Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_last = SQLITE_OK;
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    sqlite3_bind_int64(m_statement, index, number);
    return *this;
}

Statement& Statement::bind_real(int index, double number) {
    sqlite3_bind_double(m_statement, index, number);
    return *this;
}

Statement& Statement::bind_pointer(int index, const void* pointer, const char* type) {
    // SQLite never writes through the pointer; its interface takes it as modifiable all the same.
    sqlite3_bind_pointer(m_statement, index, const_cast<void*>(pointer), type, nullptr);
    return *this;
}

bool Statement::step() {
    if (!m_statement) return false;
    m_last = sqlite3_step(m_statement);
    return m_last == SQLITE_ROW;
}

std::string Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(m_statement, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(m_statement, column)) : "";
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_statement, column); }

Result<Database> Database::open(const std::filesystem::path& file, Mode mode) {
    // SQLite's memory statistics take one process-wide mutex on every allocation, which made the
    // reader connections queue on each other: four searches at once took as long as four in a row.
    // It must be said before SQLite starts; a process that started it already keeps the statistics.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return make_error("Failed to open database " + file.string() + ": " + reason);
    }
    sqlite3_busy_timeout(db, 2000);  // the emulators write the same file
    return Database(db);
}

Database::~Database() { sqlite3_close(m_db); }

Result<void> Database::exec(std::string_view sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message ? message : "unknown";
        sqlite3_free(message);
        return make_error("Failed to run SQL: " + reason);
    }
    return {};
}

}  // namespace ostrelle::service
