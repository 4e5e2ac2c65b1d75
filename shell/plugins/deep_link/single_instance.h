// One running program per user: the first launch listens on a unix socket in the user's runtime
// folder; a later launch hands its links to it over that socket and ends.
//
// The listener runs on a thread of its own and calls the link sink there; the sink must be safe to
// call from that thread (the application handle's emit is). Only connections from the same user are
// read, and each is bounded in size and time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/result.h"

namespace ostrelle::plugins {

using LinkSink = std::function<void(std::vector<std::string> links)>;

// "$XDG_RUNTIME_DIR/<identifier>.sock", or a private folder under /tmp when there is no runtime folder.
Result<std::filesystem::path> single_instance_socket_path(std::string_view identifier);

struct HandedOff {};

class SingleInstance {
public:
    // Either this process is now the one instance (and listens), or the links went to the running one.
    using Outcome = std::variant<std::unique_ptr<SingleInstance>, HandedOff>;
    static Result<Outcome> acquire(const std::filesystem::path& socket_path, const std::vector<std::string>& links,
                                   LinkSink on_links);

    ~SingleInstance();  // stops the listener and removes the socket
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(std::filesystem::path path, int listen_fd, int wake_read, int wake_write, LinkSink sink);
    void listen_loop();
    void serve(int connection);

    std::filesystem::path m_path;
    int m_listen_fd;
    int m_wake_read;
    int m_wake_write;
    LinkSink m_sink;
    std::thread m_listener;  // listener thread only touches m_listen_fd, m_wake_read and m_sink
};

}  // namespace ostrelle::plugins
