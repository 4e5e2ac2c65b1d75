// Multipart bodies, byte ranges, search filters and the JSON nesting limit: the request shapes the server
// reads by hand.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json_reader.h"
#include "multipart.h"
#include "search_filter.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

TEST(Multipart, SplitsMetadataAndBinaryDataThatLooksLikeDelimiters) {
    // The data part holds CRLF, "--" and a boundary-like text that is not a delimiter line.
    const std::string data = std::string("a\r\n--b\r\nxyz--\0end", 17);
    const std::string body =
        "--b0\r\nContent-Type: application/json; charset=utf-8\r\n\r\n{\"name\":\"x\"}\r\n"
        "--b0\r\nContent-Type: video/mp4\r\n\r\n" +
        data + "\r\n--b0--";
    auto parts = parse_multipart(body, "b0");
    ASSERT_TRUE(parts) << parts.error().message;
    ASSERT_EQ(parts.value().size(), 2u);
    EXPECT_EQ(parts.value()[0].content_type, "application/json; charset=utf-8");
    EXPECT_EQ(parts.value()[0].body, "{\"name\":\"x\"}");
    EXPECT_EQ(parts.value()[1].content_type, "video/mp4");
    EXPECT_EQ(parts.value()[1].body, data);
}

TEST(Multipart, RefusesBrokenBodies) {
    const char* broken[] = {
        "no boundary at all",
        "--b0\r\nContent-Type: text/plain\r\n\r\nnever closed",
        "--b0\r\nContent-Type: text/plain",
        "--b0garbage",
    };
    for (const char* body : broken) EXPECT_FALSE(parse_multipart(body, "b0")) << body;
}

TEST(Multipart, ReadsTheBoundaryParameter) {
    EXPECT_EQ(multipart_boundary("multipart/related; boundary=abc123").value(), "abc123");
    EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=\"q u\"; charset=x").value(), "q u");
    EXPECT_FALSE(multipart_boundary("application/json"));
    EXPECT_FALSE(multipart_boundary("multipart/related"));
}

TEST(ByteRange, ReadsOneRangeAgainstTheObjectSize) {
    struct Case {
        const char* header;
        std::uint64_t size;
        RangeKind kind;
        std::uint64_t offset, length;
    } cases[] = {
        {"", 20, RangeKind::Whole, 0, 0},
        {"bytes=2-5", 20, RangeKind::Partial, 2, 4},
        {"bytes=15-", 20, RangeKind::Partial, 15, 5},
        {"bytes=-3", 20, RangeKind::Partial, 17, 3},
        {"bytes=-50", 20, RangeKind::Partial, 0, 20},
        {"bytes=10-99", 20, RangeKind::Partial, 10, 10},  // end clamped to the last byte
        {"bytes=19-19", 20, RangeKind::Partial, 19, 1},
        {"bytes=20-", 20, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=-0", 20, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=5-2", 20, RangeKind::Whole, 0, 0},      // invalid: ignored
        {"bytes=0-1,4-5", 20, RangeKind::Whole, 0, 0},  // several ranges: served whole
        {"items=0-5", 20, RangeKind::Whole, 0, 0},
        {"bytes=x-5", 20, RangeKind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        const RangeRequest range = parse_byte_range(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        if (c.kind == RangeKind::Partial) {
            EXPECT_EQ(range.range.offset, c.offset) << c.header;
            EXPECT_EQ(range.range.length, c.length) << c.header;
        }
    }
}

const json kTask = json::parse(R"({
  "id": "t1", "title": "Ship the build", "archived": false, "ownerId": "alice",
  "organizationId": "org1", "permission": "organization",
  "createdAt": {"_seconds": 1700000000},
  "properties": {"WORK": {"status": {"value": {"id": "TODO"}}, "assignee": {"value": ["alice", "bob"]}}},
  "taskTags": [{"name": "release"}, {"name": "urgent work"}]
})");

TEST(SearchFilter, MatchesTheClausesTheClientSends) {
    struct Case {
        const char* filter;
        bool matches;
    } cases[] = {
        {"", true},
        {"properties.WORK.status.value.id:=[TODO]", true},
        {"properties.WORK.status.value.id:=[COMPLETED, IN_PROGRESS]", false},
        {"properties.WORK.assignee.value:=[bob]", true},
        {"properties.WORK.assignee.value:=[carol, dave]", false},
        {"properties.WORK.status.value.id:=[TODO]&&properties.WORK.assignee.value:=[alice]&&archived:=false", true},
        {"archived:=true", false},
        {"createdAt._seconds:>=1700000000", true},
        {"createdAt._seconds:>1700000000", false},
        {"createdAt._seconds:>=1600000000 && createdAt._seconds:<=1650000000", false},
        {"createdAt._seconds:[1600000000..1800000000]", true},
        {"taskTags.name:=`urgent work`", true},
        {"taskTags.name:=urgent", false},
        {"taskTags.name:urgent", true},  // plain ':' matches a word
        {"organizationId:!=org1", false},
        {"organizationId:!=[org2, org3]", true},
        {"id:=t1", true},
        {"(ownerId:=bob || permission:=organization) && organizationId:=org1", true},
        {"ownerId:=bob || permission:=private", false},
        {"missing.field:=x", false},
    };
    for (const auto& c : cases) {
        auto filter = parse_filter(c.filter);
        ASSERT_TRUE(filter) << c.filter << ": " << filter.error().message;
        EXPECT_EQ(filter_matches(filter.value().get(), kTask), c.matches) << c.filter;
    }
}

TEST(SearchFilter, RefusesMalformedFilters) {
    for (const char* text : {"title", "title:=", "title:=[a, b", "(title:=a", "title:=a &&", "title:=`open", ":=x"}) {
        EXPECT_FALSE(parse_filter(text)) << text;
    }
}

TEST(SearchFilter, BoundsNestingAndLength) {
    const auto nested = [](int depth) { return std::string(depth, '(') + "id:=t1" + std::string(depth, ')'); };
    auto deepest = parse_filter(nested(kMaxFilterDepth));
    ASSERT_TRUE(deepest) << deepest.error().message;
    EXPECT_TRUE(filter_matches(deepest.value().get(), kTask));
    EXPECT_FALSE(parse_filter(nested(kMaxFilterDepth + 1)));
    // Far deeper than any stack allows when parsed by recursion alone.
    auto crushing = parse_filter(nested(200000));
    ASSERT_FALSE(crushing);
    std::string list = "id:=[";
    while (list.size() < kMaxFilterLength) list += "t1,";
    EXPECT_FALSE(parse_filter(list + "t2]"));
    EXPECT_TRUE(parse_filter("id:=[t1, t2]"));
}

TEST(SearchFilter, AndOfTwoFiltersNeedsBoth) {
    auto org = parse_filter("organizationId:=org2").value();
    auto own = parse_filter("id:=t1").value();
    EXPECT_TRUE(filter_matches(own.get(), kTask));
    EXPECT_FALSE(filter_matches(filter_and(org, own).get(), kTask));
    EXPECT_TRUE(filter_matches(filter_and(nullptr, own).get(), kTask));
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, CountsOnlyTheBracketsOutsideStrings) {
    const std::string at_limit = nested_arrays(kMaxJsonDepth);
    const std::string past_limit = nested_arrays(kMaxJsonDepth + 1);
    const std::string brackets_in_text = "{\"a\":\"" + std::string(1000, '[') + "\"}";
    // An escaped quote does not end the string, so the brackets after it are still text.
    const std::string escaped_quote = "[\"\\\"" + std::string(1000, '{') + "\"]";
    // An escaped backslash does end it before the quote, so these brackets count.
    const std::string escaped_backslash = "[\"\\\\\"," + nested_arrays(kMaxJsonDepth) + "]";
    std::string siblings = "[[]";
    for (int i = 0; i < 1000; ++i) siblings += ",[[]]";
    siblings += "]";
    struct Case {
        const char* name;
        std::string text;
        bool too_deep;
    } cases[] = {
        {"at the limit", at_limit, false},
        {"one past the limit", past_limit, true},
        {"objects past the limit", std::string(kMaxJsonDepth + 1, '{'), true},
        {"brackets inside a text", brackets_in_text, false},
        {"brackets after an escaped quote", escaped_quote, false},
        {"brackets after an escaped backslash", escaped_backslash, true},
        {"a thousand siblings, shallow", siblings, false},
        {"closers inside a text do not lower the count", "[\"]]]]\"," + nested_arrays(kMaxJsonDepth) + "]", true},
        {"a hundred thousand levels", nested_arrays(100000), true},
    };
    for (const auto& c : cases) EXPECT_EQ(nests_too_deep(c.text), c.too_deep) << c.name;
}

TEST(JsonReader, RefusesTooDeepAndLeavesMalformedToTheCaller) {
    const auto refused = read_json(nested_arrays(100000), "The note");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The note nests deeper than 128 levels");
    const auto malformed = read_json("{\"a\":");
    ASSERT_TRUE(malformed);
    EXPECT_TRUE(malformed.value().is_discarded());
    // The parser alone stops at a NUL and reads the prefix as the whole text.
    for (const std::string& text : {std::string("2042\0{\"a\":1}", 12), std::string("{\"a\":\"x\0\"}", 10)}) {
        const auto with_nul = read_json(text);
        ASSERT_TRUE(with_nul);
        EXPECT_TRUE(with_nul.value().is_discarded());
    }
    const auto read = read_json(R"({"searches":[{"q":"*"}]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value()["searches"][0]["q"], "*");
}

}  // namespace
}  // namespace ostrelle::service
