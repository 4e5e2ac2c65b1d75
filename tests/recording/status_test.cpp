// How system statuses read in failure texts, and the aggregate-device description.
#include <gtest/gtest.h>

#include "os_status.h"
#include "recording_commands.h"

namespace ostrelle {
namespace {

TEST(StatusRendering, WritesRawCodeAndLookupAddress) {
    struct Case {
        tap::OsStatus status;
        const char* expected;
    };
    // The code's four bytes are shown from the highest down, with a dot for each unprintable one.
    // 0x7F20417E tests both edges: 7F becomes a dot, while 20 and 7E stay as space and tilde. In
    // -50 and 1 no byte is printable, hence four dots.
    const Case cases[] = {
        {static_cast<tap::OsStatus>(tap::four_char_code("nope")),
         R"(os::Error { raw: 1852797029, fcc: "nope", help: "https://www.osstatus.com/search/results?search=1852797029" })"},
        {-50, R"(os::Error { raw: -50, fcc: "....", help: "https://www.osstatus.com/search/results?search=-50" })"},
        {1, R"(os::Error { raw: 1, fcc: "....", help: "https://www.osstatus.com/search/results?search=1" })"},
        {0x7F20417E,
         R"(os::Error { raw: 2132820350, fcc: ". A~", help: "https://www.osstatus.com/search/results?search=2132820350" })"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_status(c.status), c.expected) << c.status;
}

TEST(AggregateDescription, HasTheEightKeysInOrder) {
    tap::Dictionary sub_device{{"uid", kMainSubDeviceUid}};
    tap::Dictionary description = aggregate_description("DEVICE-UID", sub_device, "TAP-UID");
    // Comparing the printed text instead of looking up keys makes the order and the value types
    // part of the check: true must be a boolean, not a string.
    EXPECT_EQ(tap::debug(description),
              R"({"private": true, "stacked": false, "tapautostart": true, "name": "Tap", )"
              R"("master": "BuiltInSpeakerDevice", "uid": "DEVICE-UID", )"
              R"("subdevices": [{"uid": "BuiltInSpeakerDevice"}], "taps": [{"uid": "TAP-UID"}]})");
}

}  // namespace
}  // namespace ostrelle
