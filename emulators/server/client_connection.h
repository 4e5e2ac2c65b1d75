// Whether the client of a request is still connected, so work nobody waits for can stop.
// One object per request, used by the thread that handles it.
#pragma once

#include <httplib.h>

namespace ostrelle::service {

class ClientConnection {
public:
    explicit ClientConnection(const httplib::Request& req);

    // True while the client keeps its end open; also true when the socket could not be found, so an
    // unknown state never drops a request. Never blocks.
    bool still_open() const;

private:
    int m_socket = -1;  // borrowed from the server, which closes it after the handler returns
};

}  // namespace ostrelle::service
