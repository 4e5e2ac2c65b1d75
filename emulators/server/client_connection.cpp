#include "client_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>

namespace ostrelle::service {

namespace {

// A whole decimal number, or -1 for anything else (a port or a descriptor is never negative).
int whole_number(const char* text) {
    int value = -1;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    return error == std::errc{} && rest == end ? value : -1;
}

// Numeric host and port of a socket address, as the server wrote them into the request.
bool same_address(const sockaddr_storage& address, socklen_t length, const std::string& host, int port) {
    char numeric_host[NI_MAXHOST];
    char numeric_port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, numeric_host, sizeof numeric_host,
                    numeric_port, sizeof numeric_port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    return host == numeric_host && port == whole_number(numeric_port);
}

// Works around cpp-httplib 0.11 handing a handler no connection (later versions offer
// `Request::is_connection_closed`; this can go with them): the socket is the process's one
// descriptor whose two ends carry the request's addresses.
int find_socket(const httplib::Request& req) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = whole_number(entry.path().filename().c_str());
        if (descriptor < 0) continue;
        sockaddr_storage local{}, remote{};
        socklen_t local_length = sizeof local, remote_length = sizeof remote;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) continue;
        if (!same_address(local, local_length, req.local_addr, req.local_port)) continue;
        if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0) continue;
        if (same_address(remote, remote_length, req.remote_addr, req.remote_port)) return descriptor;
    }
    return -1;
}

}  // namespace

ClientConnection::ClientConnection(const httplib::Request& req) : m_socket(find_socket(req)) {}

bool ClientConnection::still_open() const {
    if (m_socket < 0) return true;
    pollfd watched{m_socket, POLLIN | POLLRDHUP, 0};
    if (poll(&watched, 1, 0) <= 0) return true;
    if ((watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return false;
    // Readable with nothing to read is an orderly close.
    char next = 0;
    return recv(m_socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

}  // namespace ostrelle::service
