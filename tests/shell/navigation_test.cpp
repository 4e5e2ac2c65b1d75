/*
 * Runs a table of URIs through opens_in_system_browser: web, mail and telephone links are handed
 * over, while file, script, share and app links, text without a scheme and an empty string are
 * not.
 */
#include <gtest/gtest.h>

#include "application/application.h"

namespace ostrelle::shell {
namespace {

TEST(ExternalNavigation, HandsOverOnlyTheOpenersSchemes) {
    struct Case {
        const char* uri;
        bool handed_over;
    };
    const Case cases[] = {
        {"https://example.org/a", true},
        {"HTTP://example.org", true},
        {"mailto:a@example.org", true},
        {"tel:+4930123", true},
        {"file:///etc/passwd", false},
        {"ostrelle://apply-custom-token/x", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"no-scheme", false},
        {"", false},
    };
    // The upper-case "HTTP" row shows that the scheme's case does not matter.
    for (const Case& c : cases) EXPECT_EQ(opens_in_system_browser(c.uri), c.handed_over) << c.uri;
}

}  // namespace
}  // namespace ostrelle::shell
