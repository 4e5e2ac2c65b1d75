// One owning wrapper for a SQLite connection and its prepared statements. Not thread-safe:
// each owner guards its connection with its own mutex.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::service {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    // Makes the statement ready to run again with new parameters.
    Statement& reset();
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bind_real(int index, double number);
    // Binds a pointer only functions asking for the same `type` can read (SQLite's pointer passing);
    // `type` must be a string constant and the pointee must outlive the statement's run.
    Statement& bind_pointer(int index, const void* pointer, const char* type);
    // True while a row is available; check `done_ok()` after the loop.
    bool step();
    bool done_ok() const { return m_last == SQLITE_DONE || m_last == SQLITE_ROW; }
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_last = SQLITE_OK;
};

class Database {
public:
    enum class Mode { ReadWrite, ReadOnly };
    static Result<Database> open(const std::filesystem::path& file, Mode mode);
    Database(Database&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;
    ~Database();

    Result<void> exec(std::string_view sql);
    sqlite3* handle() const { return m_db; }
    std::string last_error() const { return sqlite3_errmsg(m_db); }

private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

}  // namespace ostrelle::service
