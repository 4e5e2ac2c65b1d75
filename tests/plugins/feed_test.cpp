/*
 * Feeds literal JSON to the update feed and settings parsers and checks the fields they return or
 * the fault they name. The parsers need no network or files, so each test is a plain call. A
 * release is read for one platform key at a time, and the key check that goes beyond parsing is
 * left to Updater::create.
 */
#include <gtest/gtest.h>

#include "updater/feed.h"
#include "updater/updater.h"

namespace ostrelle::plugins {
namespace {

TEST(Feed, ReadsOurPlatformsEntry) {
    std::string feed = R"({"version":"1.0.6","notes":"Fixes","pub_date":"2026-03-01T09:00:00Z",
      "platforms":{"darwin-aarch64":{"url":"https://x/mac.tar.gz","signature":"bWFj"},
                   "linux-x86_64":{"url":"https://x/linux.gz","signature":"bGludXg="}}})";
    auto release = parse_feed(feed, "linux-x86_64");
    ASSERT_TRUE(release.ok()) << release.error().message;
    EXPECT_EQ(release.value().url, "https://x/linux.gz");
    // The signature comes back already decoded from base64, not as written in the feed.
    EXPECT_EQ(release.value().signature, "linux");
    EXPECT_EQ(release.value().notes, "Fixes");
    EXPECT_EQ(release.value().date, "2026-03-01T09:00:00Z");
    auto mac = parse_feed(feed, "darwin-aarch64");
    ASSERT_TRUE(mac.ok());
    EXPECT_EQ(mac.value().signature, "mac");
}

// The leading "v" is skipped when the numbers are read but kept in version_text, so that text
// should not be compared with a bare version number.
TEST(Feed, AVersionWrittenAsATagIsRead) {
    auto release = parse_feed(R"({"version":"v1.0.6","platforms":{"linux-x86_64":{"url":"u","signature":"cw=="}}})",
                              "linux-x86_64");
    ASSERT_TRUE(release.ok()) << release.error().message;
    EXPECT_EQ(release.value().version.patch, 6u);
    EXPECT_EQ(release.value().version_text, "v1.0.6");
}

// Only part of each message is compared, so its wording may grow around these phrases. The third
// case has both a bad version and no build for the platform; it reports the version, which shows
// that the version is checked first.
TEST(Feed, BrokenFeedsNameTheirFault) {
    struct Case {
        const char* json;
        const char* fault;
    } cases[] = {
        {"not json", "not a JSON object"},
        {R"({"platforms":{}})", "no \"version\""},
        {R"({"version":"one","platforms":{}})", "invalid version"},
        {R"({"version":"1.0.6"})", "no \"platforms\""},
        {R"({"version":"1.0.6","platforms":{"darwin-aarch64":{"url":"u","signature":"cw=="}}})", "no build for"},
        {R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"u"}}})", "no \"signature\""},
        {R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"u","signature":"%%"}}})", "not base64"},
    };
    for (const auto& c : cases) {
        auto release = parse_feed(c.json, "linux-x86_64");
        ASSERT_FALSE(release.ok()) << c.json;
        EXPECT_NE(release.error().message.find(c.fault), std::string::npos) << release.error().message;
    }
}

// An empty endpoint list and a missing key are both refused while parsing. The form of the key is
// not looked at there: "x" passes the parser and is turned down only when the updater is created.
TEST(UpdaterSettings, TheShippedFormParsesAndAKeyIsRequired) {
    auto settings =
        parse_updater_settings(R"({"endpoints":["https://r.example/darwin/aarch64/latest.json"],"pubkey":"x"})");
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().endpoints.size(), 1u);
    EXPECT_FALSE(parse_updater_settings(R"({"endpoints":[],"pubkey":"x"})").ok());
    EXPECT_FALSE(parse_updater_settings(R"({"endpoints":["u"]})").ok());
    UpdaterOptions options;
    options.settings = settings.value();
    options.current_version = "1.0.5";
    EXPECT_FALSE(Updater::create(options).ok());  // "x" is no minisign key
}

}  // namespace
}  // namespace ostrelle::plugins
