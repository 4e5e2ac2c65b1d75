// The local stand-in for the page-to-markdown reader and the web it reads: a few pages and a search
// results page ("/pages/NAME", "/search?q=..."), served as HTML on the AI server, and the reader
// ("/reader/" followed by an address) that answers them as Markdown. The reader never fetches
// anything: an address outside this server gets 403, one that is not http or https 400. Pure
// functions and stateless handlers; any server thread.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace ostrelle::service {

struct ReaderReply {
    int status = 200;
    std::string body;  // Markdown, or the reason for a refusal
};

// This server's own origin as the reader recognises it in an address.
struct OwnOrigin {
    std::string host;  // the public host, besides 127.0.0.1 and localhost
    int port = 0;
};

// The reader's answer for `target`, the address exactly as it follows "/reader/".
ReaderReply read_address(std::string_view target, const OwnOrigin& origin);

// Serves the pages, the search page and the reader on `server`.
void install_web_reader(httplib::Server& server, const OwnOrigin& origin);

}  // namespace ostrelle::service
