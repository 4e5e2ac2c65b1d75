/*
 * Checks the built-in configuration and the parsers it relies on: the assembled context, the icon
 * bytes, the plugin settings, version ordering and URL parsing. Expected values are spelled out
 * here, so a change to the configuration has to be matched in these tests. Parsers report bad
 * input through a result that is tested with ok() before its value is read.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "config/context.h"

namespace ostrelle {
namespace {

TEST(Context, BuildsFromTheConfiguration) {
    // The asset callback is a stub returning an empty response, since none of the checks below
    // look at assets.
    auto context = build_context([](std::string_view, std::string_view) { return AssetResponse{}; });
    ASSERT_TRUE(context.ok()) << context.error().message;
    EXPECT_EQ(context.value().version.major, 1u);
    EXPECT_EQ(context.value().version.patch, 5u);
    EXPECT_EQ(context.value().dev_url.origin(), "http://localhost:3000");
    EXPECT_TRUE(context.value().window_pattern.matches("main"));
    EXPECT_EQ(context.value().permissions->commands.size(), 105u);
}

TEST(Context, WindowIconIsDecodedRgba) {
    const auto& icon = config::kWindowIconRgba;
    EXPECT_EQ(icon.size(), 4096u);
    // Not blank: the icon has opaque and transparent pixels.
    bool opaque = false;
    bool transparent = false;
    // Starting at 3 and stepping by 4 visits each pixel's alpha byte; 4096 bytes make 1024 pixels.
    for (std::size_t i = 3; i < icon.size(); i += 4) {
        opaque |= icon[i] == 255;
        transparent |= icon[i] == 0;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(transparent);
}

TEST(Context, PluginSettingsCarryTheFeedAndScheme) {
    std::string updater(config::updater_settings_json());
    EXPECT_NE(updater.find("/darwin/aarch64/latest.json"), std::string::npos);
    // The searched text is 10 characters long, so key_at lands on the first character of the key
    // and the distance to the next quote is the key's length.
    auto key_at = updater.find("\"pubkey\":\"") + 10;
    EXPECT_EQ(updater.find('"', key_at) - key_at, 152u);
    EXPECT_EQ(config::deep_link_settings_json(), R"({"desktop":{"schemes":["ostrelle"]}})");
}

TEST(SemanticVersion, ParsesAndRejects) {
    auto v = parse_semantic_version("1.0.5-beta.1+build7");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value().pre_release, "beta.1");
    EXPECT_EQ(v.value().build, "build7");
    // Covers missing or extra parts, leading zeros (also in a numeric pre-release part, as in 01),
    // empty identifiers and stray characters around the number.
    for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.5", "1.0.5-", "1..5", "1.0.5.6", "1.0.0-01", "1.0.0+",
                            "-1.0.0", "1.0.0-a..b", "1.0.0-.a", "1.0.0-a.", " 1.0.0", "v1.0.0", "1.0.0+b..c"}) {
        EXPECT_FALSE(parse_semantic_version(bad).ok()) << "'" << bad << "'";
    }
}

std::strong_ordering order(const char* left, const char* right) {
    auto a = parse_semantic_version(left);
    auto b = parse_semantic_version(right);
    // A fatal ASSERT cannot be used here because the function returns a value.
    EXPECT_TRUE(a.ok() && b.ok()) << left << " " << right;
    return compare_semantic_versions(a.value(), b.value());
}

TEST(SemanticVersion, PrecedenceFollowsSemanticVersioning) {
    // Each is lower than the next.
    const char* ascending[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",       "1.0.5",         "1.0.6-rc.1",       "1.0.6",      "1.0.10",       "1.1.0",         "2.0.0"};
    // Comparing neighbours both ways also catches an ordering that is not symmetric. The pair
    // beta.2 and beta.11 needs numeric comparison, since as text 11 would sort before 2.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater) << ascending[i];
    }
    // Build metadata takes no part in precedence, so versions differing only there compare equal.
    EXPECT_EQ(order("1.0.5+build.7", "1.0.5"), std::strong_ordering::equal);
    EXPECT_EQ(order("1.0.0-rc.1+a", "1.0.0-rc.1+b"), std::strong_ordering::equal);
}

TEST(Url, ParsesAndRejects) {
    auto url = parse_url("https://example.test:8443/a/b");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url.value().origin(), "https://example.test:8443");
    EXPECT_EQ(url.value().path, "/a/b");
    // A scheme, a host and a numeric port within 65535 are required; each entry breaks one of
    // these.
    for (const char* bad : {"localhost:3000", "http://", "://x", "http://x:99999/", "http://x:ab/"}) {
        EXPECT_FALSE(parse_url(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace ostrelle
