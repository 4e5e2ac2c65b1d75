// Files the service answers for: every write is checked through write, fsync and close before it counts,
// a file is replaced by renaming a finished temporary file over it, and the folder is flushed after a
// rename or removal so that the change survives a crash. Functions only; any thread (callers order
// writers of the same file). A failed call leaves no temporary behind and the file it names as it was,
// except when only the last flush of the folder fails: then the change may already be in place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace ostrelle::service {

// A full disk (or quota) is the caller's to report as no room; anything else is a fault.
enum class WriteFault { DiskFull, Failed };

struct WriteError {
    WriteFault fault = WriteFault::Failed;
    std::string message;  // the failed operation and the system's reason; names server paths, so it is logged only
};

// A value, or why a write did not reach the disk.
template <typename T = std::monostate>
class [[nodiscard]] Written {
public:
    Written(T value = T{}) : m_value(std::in_place_index<0>, std::move(value)) {}
    Written(WriteError error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    const WriteError& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, WriteError> m_value;
};

// Creates `file` (which must not exist) holding `bytes`, flushed to the disk.
Written<> write_new_file(const std::filesystem::path& file, std::string_view bytes);
// Appends `bytes` to `file`, creating it when absent; checked, flushed only by flush_file. After a failure
// the file holds an unknown part of `bytes`: the caller discards it.
Written<> append_to_file(const std::filesystem::path& file, std::string_view bytes);
// Flushes what was written to `file` to the disk.
Written<> flush_file(const std::filesystem::path& file);
// Replaces `file` with `bytes` through a temporary file in the same folder.
Written<> replace_file(const std::filesystem::path& file, std::string_view bytes);
// Renames `from` to `to` on the same file system and flushes the folder of each.
Written<> move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes `file` and flushes its folder; false when there was none.
Written<bool> remove_file(const std::filesystem::path& file);

}  // namespace ostrelle::service
