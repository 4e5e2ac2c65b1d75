/*
 * Covers the updater's text handling without a network or files: version parsing and ordering,
 * feed parsing and settings parsing. The feed tests pass the platform key in, so they give the
 * same result on any machine. The failure cases compare part of the message, because the reason
 * for a refusal is part of what is promised.
 */
#include <gtest/gtest.h>

#include "updater/feed.h"
#include "updater/updater.h"
#include "updater/version.h"

namespace ostrelle::plugins {
namespace {

// Meant for well-formed versions; if either fails to parse, the failure names both texts.
std::strong_ordering order(const char* left, const char* right) {
    auto a = parse_version(left);
    auto b = parse_version(right);
    EXPECT_TRUE(a.ok() && b.ok()) << left << " " << right;
    return compare_versions(a.value(), b.value());
}

TEST(Version, PrecedenceFollowsSemanticVersioning) {
    // Each is lower than the next.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.5", "1.0.6-rc.1", "1.0.6", "1.0.10",
                               "1.1.0", "2.0.0"};
    // Compares 13 neighbouring pairs in both directions. Ordering as plain text would fail at
    // beta.2 before beta.11 and at 1.0.6 before 1.0.10, where the numbers must be compared as
    // numbers.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater) << ascending[i];
    }
    // Build metadata does not count in the ordering, and a leading v is accepted and ignored.
    EXPECT_EQ(order("1.0.5+build.7", "1.0.5"), std::strong_ordering::equal);
    EXPECT_EQ(order("v1.0.5", "1.0.5"), std::strong_ordering::equal);
}

TEST(Version, MalformedVersionsAreRefused) {
    // Among these, 01.0.0 and 1.0.0-01 fail for a leading zero, 1.0.0- and 1.0.0-a..b for an empty
    // identifier, and the last because surrounding space is not trimmed.
    for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-01", "1.0.0+", "-1.0.0",
                             "1.0.0-a..b", " 1.0.0"}) {
        EXPECT_FALSE(parse_version(text).ok()) << "'" << text << "'";
    }
}

TEST(Feed, ReadsOurPlatformsEntry) {
    std::string feed = R"({"version":"1.0.6","notes":"Fixes","pub_date":"2026-03-01T09:00:00Z",
      "platforms":{"darwin-aarch64":{"url":"https://x/mac.tar.gz","signature":"bWFj"},
                   "linux-x86_64":{"url":"https://x/linux.gz","signature":"bGludXg="}}})";
    auto release = parse_feed(feed, "linux-x86_64");
    ASSERT_TRUE(release.ok()) << release.error().message;
    EXPECT_EQ(release.value().url, "https://x/linux.gz");
    // The parser hands out the signature already decoded from base64: "bGludXg=" in the feed
    // becomes "linux".
    EXPECT_EQ(release.value().signature, "linux");
    EXPECT_EQ(release.value().notes, "Fixes");
    EXPECT_EQ(release.value().date, "2026-03-01T09:00:00Z");
    auto mac = parse_feed(feed, "darwin-aarch64");
    ASSERT_TRUE(mac.ok());
    EXPECT_EQ(mac.value().signature, "mac");
}

TEST(Feed, BrokenFeedsNameTheirFault) {
    // The first fault met decides the message: an invalid version is reported even though the
    // empty platforms object has no build either. A feed without our platform is a parse error,
    // not a quiet absence of updates.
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

TEST(UpdaterSettings, TheShippedFormParsesAndAKeyIsRequired) {
    auto settings = parse_updater_settings(R"({"endpoints":["https://r.example/darwin/aarch64/latest.json"],"pubkey":"x"})");
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings.value().endpoints.size(), 1u);
    // An empty endpoint list is refused just as a missing key is.
    EXPECT_FALSE(parse_updater_settings(R"({"endpoints":[],"pubkey":"x"})").ok());
    EXPECT_FALSE(parse_updater_settings(R"({"endpoints":["u"]})").ok());
    // Parsing accepts "x" because it does not check the form of the key; that happens when the
    // updater is created.
    UpdaterOptions options;
    options.settings = settings.value();
    options.current_version = "1.0.5";
    EXPECT_FALSE(Updater::create(options).ok());  // "x" is no minisign key
}

}  // namespace
}  // namespace ostrelle::plugins
