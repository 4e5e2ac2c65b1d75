/*
 * Unpacks a gzip archive in memory, writes the program to a temporary file and renames that over
 * the installed one. Decompression comes first, so a damaged archive touches no file. write_beside
 * sets the mode and syncs the data before the rename, and sync_folder afterwards makes the rename
 * itself durable.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ostrelle::plugins {
namespace {

// Reads errno when called, so cleanup that may change errno has to come later or save it first.
Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

Result<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> archive) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return make_error("cannot start decompression");
    stream.next_in = const_cast<Bytef*>(archive.data());
    stream.avail_in = static_cast<uInt>(archive.size());
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // Any status but Z_OK ends the loop, and this one also replaces a Z_STREAM_END, so an
        // oversized program fails the test below.
        if (out.size() > kMaxProgramBytes) status = Z_MEM_ERROR;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return make_error("the archive is not a complete gzip stream");
    if (out.empty()) return make_error("the archive holds an empty program");
    return out;
}

// One write may take only part of the data: if 400 of 1000 bytes are written, the loop goes on
// with the remaining 600. An interrupted call is repeated.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return system_error("cannot write the new program");
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Keeps the permission bits of the program being replaced, including set-id and sticky bits; 0755
// applies when it cannot be read.
mode_t installed_mode(const std::filesystem::path& program) {
    struct stat info {};
    if (::stat(program.c_str(), &info) == 0) return info.st_mode & 07777;
    return 0755;
}

// Writes the program to a temporary file in the target's folder, so the rename stays on one file system.
Result<std::string> write_beside(const std::filesystem::path& program, std::span<const std::uint8_t> bytes) {
    // For "/opt/app" the template is "/opt/.app.update-XXXXXX"; mkostemp overwrites the X
    // characters in place, so `temp` then holds the real name.
    std::string temp = (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return system_error("cannot create a file beside " + program.string());
    auto written = write_all(fd, bytes);
    // mkostemp creates the file for its owner alone, hence the explicit mode. The sync must
    // precede the rename, or a crash could leave the installed name on incomplete data.
    bool synced = written && ::fchmod(fd, installed_mode(program)) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    if (!synced) {
        ::unlink(temp.c_str());
        errno = saved;
        return written ? system_error("cannot finish the new program") : written.error();
    }
    return temp;
}

// Best effort: the new program is already in place, so a failure here is not reported.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void> install_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& installed_program) {
    auto program = TRY(gunzip(archive));
    auto temp = TRY(write_beside(installed_program, program));
    if (::rename(temp.c_str(), installed_program.c_str()) != 0) {
        auto error = system_error("cannot replace " + installed_program.string());
        ::unlink(temp.c_str());
        return error;
    }
    sync_folder(installed_program.parent_path());
    return {};
}

}  // namespace ostrelle::plugins
