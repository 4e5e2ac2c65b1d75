// Search keys and ID tokens: what a caller must present, and what it can never reach.
#include <gtest/gtest.h>

#include "codec.h"
#include "id_token.h"
#include "scoped_key.h"
#include "search_service.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

constexpr std::string_view kParent = "parent-key-0123456789";
constexpr std::string_view kAdmin = "admin-key-0123456789";
constexpr std::int64_t kNow = 1'800'000'000;

TEST(ScopedKey, CarriesItsParametersUntilItExpires) {
    const json parameters = {{"filter_by", "organizationId:=org1"}, {"expires_at", kNow + 3600}};
    const std::string key = make_scoped_key(kParent, parameters);
    auto grant = check_search_key(key, kParent, kAdmin, kNow);
    ASSERT_TRUE(grant) << grant.error().message;
    EXPECT_EQ(grant.value().access, KeyAccess::Search);
    EXPECT_EQ(grant.value().embedded["filter_by"], "organizationId:=org1");
    EXPECT_FALSE(check_search_key(key, kParent, kAdmin, kNow + 3600)) << "expires_at is the first refused second";
}

TEST(ScopedKey, RefusesForgedAndForeignKeys) {
    const std::string good = make_scoped_key(kParent, {{"filter_by", "organizationId:=org1"}});
    // The same layout with the filter widened but the old digest kept.
    const auto decoded = base64_decode(good);
    if (!decoded) FAIL() << "a made key must decode";
    std::string raw = *decoded;
    raw.replace(raw.find("org1"), 4, "org2");
    const char* label[] = {"tampered", "other parent", "garbage", "empty", "non-object"};
    const std::string keys[] = {
        base64_encode(raw),
        make_scoped_key("other-parent-key", {{"filter_by", "organizationId:=org1"}}),
        "not-a-key",
        "",
        make_scoped_key(kParent, json::array({1, 2})),
    };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_FALSE(check_search_key(keys[i], kParent, kAdmin, kNow)) << label[i];
    }
    EXPECT_EQ(check_search_key(kAdmin, kParent, kAdmin, kNow).value().access, KeyAccess::Admin);
}

TEST(ScopedKey, EmbeddedFilterJoinsTheQueryFilterAndOverridesOtherParameters) {
    const json embedded = {{"filter_by", "organizationId:=org1"}, {"per_page", 3}};
    auto query = build_search_query("widget", {{"filter_by", "organizationId:=org2"}, {"per_page", "50"}}, embedded);
    ASSERT_TRUE(query) << query.error().message;
    EXPECT_EQ(query.value().per_page, 3);
    EXPECT_FALSE(filter_matches(query.value().filter.get(), {{"organizationId", "org2"}}));
    EXPECT_FALSE(filter_matches(query.value().filter.get(), {{"organizationId", "org1"}}));
    auto own =
        build_search_query("widget", {{"filter_by", "(organizationId:=org1 || organizationId:=org2)"}}, embedded);
    EXPECT_TRUE(filter_matches(own.value().filter.get(), {{"organizationId", "org1"}}));
    EXPECT_FALSE(filter_matches(own.value().filter.get(), {{"organizationId", "org2"}}));
}

TEST(ScopedKey, SearchesOnlyTheCollectionItNames) {
    const auto grant = [](const json& parameters) {
        return check_search_key(make_scoped_key(kParent, parameters), kParent, kAdmin, kNow).value();
    };
    const KeyGrant bound = grant({{"collection", "widget"}, {"filter_by", "organizationId:=org1"}});
    EXPECT_TRUE(key_admits_collection(bound, "widget"));
    EXPECT_FALSE(key_admits_collection(bound, "aiChat"));
    EXPECT_FALSE(key_admits_collection(bound, ""));
    EXPECT_FALSE(key_admits_collection(grant({{"collection", json::array({"widget"})}}), "widget"));
    EXPECT_TRUE(key_admits_collection(grant({{"filter_by", "organizationId:=org1"}}), "aiChat"));
    EXPECT_TRUE(key_admits_collection(check_search_key(kAdmin, kParent, kAdmin, kNow).value(), "aiChat"));
}

TEST(SearchQuery, ReadsPagingAndRefusesBadNumbers) {
    EXPECT_EQ(build_search_query("c", {{"limit", "50"}}, json::object()).value().per_page, 50);
    EXPECT_EQ(build_search_query("c", {{"per_page", "5"}, {"limit", "50"}}, json::object()).value().per_page, 5);
    EXPECT_EQ(build_search_query("c", {{"page", "0"}}, json::object()).value().page, 1);
    EXPECT_FALSE(build_search_query("c", {{"per_page", "-1"}}, json::object()));
    EXPECT_FALSE(build_search_query("c", {{"page", "two"}}, json::object()));
    EXPECT_FALSE(build_search_query("c", {{"sort_by", "title:sideways"}}, json::object()));
    EXPECT_FALSE(build_search_query("c", {{"prefix", "false"}}, json::object()).value().prefix);
}

std::string jwt(const json& claims) {
    const auto part = [](const json& value) {
        std::string text = base64_encode(value.dump());
        for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
        while (!text.empty() && text.back() == '=') text.pop_back();
        return text;
    };
    return part({{"alg", "none"}, {"typ", "JWT"}}) + "." + part(claims) + ".";
}

TEST(IdToken, AcceptsOnlyThisProjectsUnexpiredTokens) {
    const json good = {
        {"iss", "https://securetoken.google.com/demo-x"}, {"aud", "demo-x"}, {"sub", "alice"}, {"exp", kNow + 60}};
    EXPECT_EQ(check_token_claims(jwt(good), "demo-x", kNow).value().uid, "alice");
    struct Case {
        const char* label;
        const char* key;
        json value;
    } bad[] = {{"issuer", "iss", "https://securetoken.google.com/other"},
               {"audience", "aud", "other"},
               {"expired", "exp", kNow},
               {"no subject", "sub", ""}};
    for (const auto& c : bad) {
        json claims = good;
        claims[c.key] = c.value;
        EXPECT_FALSE(check_token_claims(jwt(claims), "demo-x", kNow)) << c.label;
    }
    EXPECT_FALSE(check_token_claims("not.a-token", "demo-x", kNow));
    EXPECT_EQ(bearer_token("Firebase abc"), "abc");
    EXPECT_EQ(bearer_token("Bearer abc"), "abc");
    EXPECT_EQ(bearer_token("Basic abc"), "");
}

// What the search subset does not serve is refused with the engine's status, never answered empty.
TEST(SearchParamsTest, UnservedOrOutOfBoundParametersAreRefusedWithTheirStatus) {
    struct Case {
        SearchParams params;
        int status;  // 0: accepted
    };
    const std::vector<Case> cases = {
        {{{"per_page", "250"}}, 0},
        {{{"per_page", "251"}}, 422},
        {{{"limit", "251"}}, 422},
        {{{"limit", "300"}, {"per_page", "20"}}, 0},
        {{{"facet_by", "ownerId"}}, 400},
        {{{"facet_by", ""}}, 0},
        {{{"q", std::string(kMaxSearchParamBytes, 'a')}}, 0},
        {{{"q", std::string(kMaxSearchParamBytes + 1, 'a')}}, 400},
        {{{"query_by", std::string(kMaxSearchParamBytes + 1, 'a')}}, 400},
        {{{"per_page", "-1"}}, 400},
    };
    for (const auto& c : cases) {
        auto read = read_search_query("c", c.params, json::object());
        const auto* refusal = std::get_if<SearchRefusal>(&read);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.params.begin()->first << " " << c.params.size();
        if (refusal && refusal->status == 400) {
            EXPECT_NE(refusal->message.find('`' + c.params.begin()->first + '`'), std::string::npos)
                << refusal->message;
        }
    }
}

}  // namespace
}  // namespace ostrelle::service
