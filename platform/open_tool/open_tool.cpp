/*
 * Runs a tool as a child process whose output goes into a pipe, reads that pipe until it closes,
 * then reaps the child. Pipe owns both descriptors, so early returns close them too. The parent
 * has to close its write end before draining, and it drains before waiting so that a full pipe
 * cannot stall the child.
 */
#include "open_tool/open_tool.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace ostrelle {
namespace {

// Owns both ends of a pipe.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the original descriptors out of the tool; the copies made by dup2
        // lack the flag and survive. On failure both ends become -1, which ok() and close_end()
        // test for.
        if (::pipe2(m_ends, O_CLOEXEC) != 0) m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return m_ends[0] >= 0; }
    int read_end() const { return m_ends[0]; }
    int write_end() const { return m_ends[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int which) {
        if (m_ends[which] >= 0) ::close(m_ends[which]);
        m_ends[which] = -1;
    }
    int m_ends[2];
};

void drain(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Data is discarded and an interrupted read retried; end of file or another error ends the
        // loop.
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        return;
    }
}

}  // namespace

Result<void> run_open_tool(std::string_view address, const std::string& tool) {
    Pipe output;
    if (!output.ok()) return make_error(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both of the tool's output streams go into the pipe; stdin reads nothing.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write_end(), STDERR_FILENO);
    std::string argument(address);
    char* argv[] = {const_cast<char*>(tool.c_str()), argument.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number, so errno is not consulted here.
    if (spawned != 0) return make_error(std::strerror(spawned));
    // While this copy stays open, read() would never report end of file and drain() would hang.
    output.close_write();
    drain(output.read_end());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}

}  // namespace ostrelle
