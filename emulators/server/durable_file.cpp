#include "durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codec.h"

namespace ostrelle::service {

namespace {

WriteError system_error(const std::string& operation, const std::filesystem::path& file, int code) {
    const bool full = code == ENOSPC || code == EDQUOT;
    return {full ? WriteFault::DiskFull : WriteFault::Failed,
            "Failed to " + operation + " " + file.string() + ": " + std::strerror(code)};
}

// Closes `descriptor`, keeping the first failure: a close can report a write the disk refused late.
Written<> close_checked(int descriptor, const std::filesystem::path& file, Written<> so_far) {
    const int closed = ::close(descriptor);
    const int code = errno;
    if (!so_far) return so_far;
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (closed != 0 && code != EINTR) return system_error("close", file, code);
    return {};
}

Written<> write_all(int descriptor, const std::filesystem::path& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return system_error("write", file, errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Written<> sync(int descriptor, const std::filesystem::path& file) {
    if (::fsync(descriptor) != 0) return system_error("flush", file, errno);
    return {};
}

Written<> flush_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return system_error("open the folder", folder, errno);
    return close_checked(descriptor, folder, sync(descriptor, folder));
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

Written<> write_new_file(const std::filesystem::path& file, std::string_view bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return system_error("create", file, errno);
    Written<> written = write_all(descriptor, file, bytes);
    if (written) written = sync(descriptor, file);
    written = close_checked(descriptor, file, std::move(written));
    if (!written) ::unlink(file.c_str());
    return written;
}

Written<> append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) return system_error("open", file, errno);
    return close_checked(descriptor, file, write_all(descriptor, file, bytes));
}

Written<> flush_file(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return system_error("open", file, errno);
    return close_checked(descriptor, file, sync(descriptor, file));
}

Written<> replace_file(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path temporary = file.string() + ".tmp-" + random_uuid();
    if (auto written = write_new_file(temporary, bytes); !written) return written;
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return system_error("rename into place", file, code);
    }
    return flush_folder(folder_of(file));
}

Written<> move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return system_error("move", from, errno);
    if (auto flushed = flush_folder(folder_of(to)); !flushed) return flushed;
    if (folder_of(from) != folder_of(to)) return flush_folder(folder_of(from));
    return {};
}

Written<bool> remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return system_error("remove", file, errno);
    }
    if (auto flushed = flush_folder(folder_of(file)); !flushed) return flushed.error();
    return true;
}

}  // namespace ostrelle::service
