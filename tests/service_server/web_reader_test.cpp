// The local page reader: what it answers for an address, and that it reads no address but its own.
#include <gtest/gtest.h>

#include "web_reader.h"

namespace ostrelle::service {
namespace {

OwnOrigin origin() { return {"localhost", 19400}; }

// Statuses separate two kinds of refusal: 403 for an http or https address outside the origin, 400
// for one that cannot be used, including a search without a query. Both rows for the Paris search
// share a target because one row can check just one substring.
TEST(WebReader, ReadsOnlyItsOwnPagesOverHttp) {
    struct Case {
        const char* target;
        int status;
        const char* contains;
    };
    const Case cases[] = {
        {"http://127.0.0.1:19400/pages/handbook", 200, "# Team handbook\n\nDaily updates go out"},
        {"HTTP://LOCALHOST:19400/pages/welcome#top", 200, "# Welcome to the local web"},
        {"http://127.0.0.1:19400/search?q=weather%20in%20Paris", 200, "# Results for weather in Paris\n"},
        {"http://127.0.0.1:19400/search?q=weather%20in%20Paris", 200,
         "[Weather in Paris](http://localhost:19400/pages/weather)"},
        {"http://127.0.0.1:19400/search?q=zzz+qqq", 200, "No pages match."},
        {"http://127.0.0.1:19400/pages/missing", 404, "/pages/missing"},
        {"http://127.0.0.1:19400/search", 400, "needs a query"},
        {"http://example.com/pages/handbook", 403, "only the pages"},
        {"http://127.0.0.1:9999/pages/handbook", 403, "only the pages"},
        {"https://127.0.0.1:19400/pages/handbook", 403, "only the pages"},
        {"http://user@127.0.0.1:19400/pages/handbook", 403, "only the pages"},
        {"file:///etc/passwd", 400, "Only http and https"},
        {"javascript://127.0.0.1:19400/pages/handbook", 400, "Only http and https"},
        {"weather in Paris", 400, "Only http and https"},
        {"http://127.0.0.1:99999999/pages/handbook", 400, "Only http and https"},
    };
    for (const Case& c : cases) {
        const ReaderReply reply = read_address(c.target, origin());
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_NE(reply.body.find(c.contains), std::string::npos) << c.target << ": " << reply.body;
    }
}

TEST(WebReader, ALongQueryIsRefused) {
    // 501 letters follow a well-formed, matching address, so length is what separates this from
    // the answered searches above.
    const std::string target = "http://127.0.0.1:19400/search?q=" + std::string(501, 'a');
    EXPECT_EQ(read_address(target, origin()).status, 400);
}

}  // namespace
}  // namespace ostrelle::service
