/*
 * Makes sure one process per socket path acts as the running instance. A launch first tries to
 * connect and send its links as a JSON array; if nobody listens, it binds the socket and starts a
 * listener thread. The sender closes its writing side to mark the end of the message, then waits
 * for a short acknowledgement. The listener serves one connection at a time and stops when its
 * destructor writes to a wake pipe.
 */
#include "deep_link/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ostrelle::plugins {
namespace {

constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// Applies to each single send or receive, not to the whole exchange.
constexpr int kIoTimeoutMs = 3000;
constexpr std::string_view kAck = "ok\n";

// Reads errno, so it must be called directly after the call that failed.
Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

// A socket file descriptor closed on scope exit unless released.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor number twice, perhaps after it had been reused.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Leaves -1 behind, so the destructor closes nothing and the caller owns the descriptor.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the terminating zero needs a byte too: on Linux the field has
    // 108 bytes, so 107 characters fit. The copy below relies on this check.
    if (path.string().size() >= sizeof address.sun_path) return make_error("the socket path is too long");
    std::strcpy(address.sun_path, path.c_str());
    return address;
}

void set_timeouts(int fd) {
    // 3000 ms gives 3 seconds and 0 microseconds.
    timeval timeout{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // May send only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a peer that has
        // closed the connection would end this process with SIGPIPE.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the peer shuts its side, or fails past the size bound or the time-out.
Result<std::string> read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return system_error("cannot read from the socket");
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after appending, so the text can pass the bound by at most one buffer before it
        // is refused.
        if (text.size() > kMaxMessageBytes) return make_error("the message is too large");
    }
}

// Hands the links to a running instance. Returns false when nobody listens there.
Result<bool> hand_off(const sockaddr_un& address, const std::vector<std::string>& links) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return system_error("cannot create a socket");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Refused means a socket file with no listener behind it, and ENOENT means no file at all.
        // Either way this process may take over; other errors are reported.
        if (errno == ECONNREFUSED || errno == ENOENT) return false;
        return system_error("cannot reach the running instance");
    }
    set_timeouts(fd.get());
    // A link is outside input and need not be UTF-8; replacement characters keep the hand-off from throwing.
    auto message = nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Shutting only the writing side ends the listener's read_to_end and keeps this side open for
    // the reply. An empty list is still sent, as "[]".
    if (!send_all(fd.get(), message) || ::shutdown(fd.get(), SHUT_WR) != 0) {
        return system_error("cannot hand the links to the running instance");
    }
    auto reply = read_to_end(fd.get());
    if (!reply || reply.value() != kAck) return make_error("the running instance did not take the links");
    return true;
}

Result<int> bind_listener(const sockaddr_un& address) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return system_error("cannot create a socket");
    // The folder is private to the user; the mask keeps the socket so even if the folder is not.
    mode_t previous = ::umask(077);
    // The mask belongs to the whole process, so it is restored right after bind, before the result
    // is checked.
    int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0) return system_error("cannot bind the single-instance socket");
    // Up to about eight connections can queue while the listener is busy with another.
    if (::listen(fd.get(), 8) != 0) return system_error("cannot listen on the single-instance socket");
    return fd.release();
}

Result<std::vector<std::string>> parse_links(const std::string& text) {
    // Parsing must not throw here: an exception leaving the listener thread would end the process.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return make_error("the message is not a list");
    std::vector<std::string> links;
    for (const auto& item : json) {
        if (!item.is_string()) return make_error("the message holds a value that is not text");
        links.push_back(item.get<std::string>());
    }
    return links;
}

// An existing folder is accepted only after inspection, since other users can create names in /tmp
// too. lstat does not follow links, so a symbolic link fails the directory test. Mode 0700 passes,
// while 0750 leaves 050 under the mask and is refused.
Result<void> ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_error("cannot create " + folder.string());
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return system_error("cannot inspect " + folder.string());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return make_error(folder.string() + " is not a private folder of this user");
    }
    return {};
}

}  // namespace

Result<std::filesystem::path> single_instance_socket_path(std::string_view identifier) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder;
    // An unset, empty or relative value falls back to a folder in /tmp named after the user id,
    // such as /tmp/ostrelle-1000.
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
        folder = runtime;
    } else {
        folder = std::filesystem::path("/tmp") / ("ostrelle-" + std::to_string(::getuid()));
        TRY(ensure_private_folder(folder));
    }
    return folder / (std::string(identifier) + ".sock");
}

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::filesystem::path& socket_path,
                                                        const std::vector<std::string>& links, LinkSink on_links) {
    auto address = TRY(address_of(socket_path));
    // Two tries: a launch that loses the race to bind finds the winner listening on the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto handed = TRY(hand_off(address, links));
        if (handed) return Outcome(HandedOff{});
        ::unlink(socket_path.c_str());  // nobody answers: a socket left by an instance that ended
        auto listener = bind_listener(address);
        if (!listener) {
            // Relies on errno as bind left it, so put nothing that can change errno between the
            // two. EADDRINUSE means another launch bound the path after the unlink.
            if (errno == EADDRINUSE) continue;
            return listener.error();
        }
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC) != 0) {
            ::close(listener.value());
            return system_error("cannot create a pipe");
        }
        // The instance takes over all three descriptors and closes them in its destructor.
        return Outcome(std::unique_ptr<SingleInstance>(
            new SingleInstance(socket_path, listener.value(), wake[0], wake[1], std::move(on_links))));
    }
    return make_error("cannot become the single instance at " + socket_path.string());
}

SingleInstance::SingleInstance(std::filesystem::path path, int listen_fd, int wake_read, int wake_write, LinkSink sink)
    : m_path(std::move(path)),
      m_listen_fd(listen_fd),
      m_wake_read(wake_read),
      m_wake_write(wake_write),
      m_sink(std::move(sink)) {
    // Started last, once the descriptors and the sink that the loop reads are set.
    m_listener = std::thread([this] { listen_loop(); });
}

// Must not run on the listener thread, for instance from inside the sink, because a thread cannot
// join itself.
SingleInstance::~SingleInstance() {
    char byte = 1;
    // The loop polls without a time-out, so this byte is what wakes it; if an interrupted write
    // were not retried, join would wait forever.
    while (::write(m_wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    // Joins before closing, so the loop never polls a descriptor that is closed or already reused.
    m_listener.join();
    ::unlink(m_path.c_str());
    ::close(m_listen_fd);
    ::close(m_wake_read);
    ::close(m_wake_write);
}

void SingleInstance::listen_loop() {
    for (;;) {
        pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake_read, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket, so a stop request wins over waiting connections.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

// A peer of another user is not read at all.
void SingleInstance::serve(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, not the peer. Returning early closes the connection
    // without a reply, which the sender reports as links not taken.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
    set_timeouts(connection);
    auto text = read_to_end(connection);
    if (!text) return;
    auto links = parse_links(text.value());
    if (!links) return;
    // Confirms that the links were parsed, not that they were delivered.
    send_all(connection, kAck);
    // The connection closes only after the sink returns, and the sender reads until then under its
    // own time-out, so the sink has to return promptly.
    if (m_sink) m_sink(std::move(links.value()));
}

}  // namespace ostrelle::plugins
