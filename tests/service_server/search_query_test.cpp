// Searches the index answers inside SQLite: every filter means what `filter_matches` says of the stored
// document, sorts and pages keep their order, counts stay right through writes, and searches run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "search_index_fixture.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

// Values of every kind at plain, nested and array paths, and fields some documents lack.
json documents() {
    return json::array({
        {{"id", "d1"},
         {"title", "Quarterly planning"},
         {"n", 5},
         {"flag", true},
         {"s", "5"},
         {"tags", json::array({{{"name", "release"}}, {{"name", "misc"}}})},
         {"owner", {{"uid", "alice"}}},
         {"nested", {{"list", json::array({1, 2, 3})}}},
         {"nul", nullptr}},
        {{"id", "d2"},
         {"title", "Standup notes"},
         {"n", 7.5},
         {"flag", false},
         {"s", "true"},
         {"tags", json::array({{{"name", "Misc"}}})},
         {"owner", {{"uid", "bob"}}}},
        {{"id", "d3"},
         {"title", "planning-review"},
         {"n", -2},
         {"flag", "true"},
         {"tags", json::array()},
         {"owner", {{"uid", json::array({"alice", "carol"})}}}},
        {{"id", "d4"}, {"title", "release"}, {"n", "10"}, {"obj", {{"a", 1}}}},
        {{"id", "d5"}, {"title", "x"}, {"matrix", json::array({json::array({1, 2}), json::array({3})})}},
    });
}

class SearchQueryTest : public SearchIndexFixture {
protected:
    void SetUp() override { open_with(documents()); }
    static SearchQuery query(const std::string& filter, const std::string& sort = {}) {
        SearchQuery search;
        search.collection = "widget";
        search.query_by = {"title"};
        search.filter = parse_filter(filter).value();
        search.sort_by = parse_sort_by(sort).value();
        search.per_page = 250;
        return search;
    }
    json run(const SearchQuery& search) {
        auto result = m_index->search(search);
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return result ? result.value() : json::object();
    }
};

TEST_F(SearchQueryTest, EveryFilterFindsWhatTheFilterMeansOfTheStoredDocuments) {
    std::string many = "id:=x0";
    for (int i = 1; i < 1500; ++i) many += "||id:=x" + std::to_string(i);
    many += "||id:=d3";
    const std::vector<std::string> filters = {
        "n:=5",
        "n:=5.0",
        "n:=[5, 7.5]",
        "n:!=5",
        "n:>5",
        "n:>=5",
        "n:<0",
        "n:<=-2",
        "n:[0..6]",
        "n:[-5..0, 7..8]",
        "n:>abc",
        "n:[a..6]",
        "n:=`10`",
        "s:=5",
        "s:5",
        "flag:=true",
        "flag:true",
        "flag:TRUE",
        "flag:=false",
        "flag:!=true",
        "title:planning",
        "title:PLANNING",
        "title:plan",
        "title:review",
        "title:=release",
        "title:`Standup notes`",
        "title:=`Standup notes`",
        "title:=[x, release]",
        "tags.name:=misc",
        "tags.name:misc",
        "tags.name:!=misc",
        "owner.uid:=alice",
        "owner.uid:=[carol]",
        "owner.uid:!=alice",
        "obj:=1",
        "obj.a:=1",
        "nul:=null",
        "nul:!=x",
        "missing:!=x",
        "missing:=x",
        "matrix:=3",
        "nested.list:>2",
        "id:=d1 || id:=d2 && n:>6",
        "(id:=d1 || id:=d2) && n:>6",
        "(flag:=true || n:<0) && owner.uid:!=bob",
        // Every way "!=" meets another clause, and the clauses an empty or complete part makes moot.
        "n:!=5 || flag:=true",
        "flag:=true || n:!=5",
        "n:!=5 && owner.uid:!=bob",
        "n:!=5 || owner.uid:!=alice",
        "owner.uid:!=alice && n:>0",
        "missing:=x && n:=5",
        "missing:!=x || n:=5",
        "n:=5 || missing:!=x",
        "(missing:=x || n:=5) && (missing:!=x && owner.uid:!=alice)",
        many,
    };
    for (const auto& filter : filters) {
        const auto parsed = parse_filter(filter);
        ASSERT_TRUE(parsed) << filter;
        std::vector<std::string> expected;
        for (const auto& document : documents()) {
            if (filter_matches(parsed.value().get(), document)) expected.push_back(document["id"]);
        }
        const json result = run(query(filter));
        std::vector<std::string> found = ids(result);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << filter.substr(0, 80);
        EXPECT_EQ(result.value("found", -1), static_cast<int>(expected.size())) << filter.substr(0, 80);
    }
}

// Ties keep the index's order: newest first without a word query. Missing values come last either way.
TEST_F(SearchQueryTest, SortsOnFieldsWithMissingValuesLast) {
    const struct {
        const char* filter;
        const char* sort;
        std::vector<std::string> order;
    } cases[] = {
        {"n:>-100", "n:desc", {"d2", "d1", "d3"}},
        {"n:>-100", "n:asc", {"d3", "d1", "d2"}},
        {"", "owner.uid:asc", {"d3", "d1", "d2", "d5", "d4"}},
        {"", "owner.uid:desc", {"d2", "d3", "d1", "d5", "d4"}},
        {"", "flag:asc, n:desc", {"d2", "d1", "d3", "d4", "d5"}},
        {"", "title:asc", {"d1", "d2", "d3", "d4", "d5"}},
        {"", "", {"d5", "d4", "d3", "d2", "d1"}},
        {"", "_text_match:desc", {"d5", "d4", "d3", "d2", "d1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(run(query(c.filter, c.sort))), c.order) << c.filter << " " << c.sort;
}

TEST_F(SearchQueryTest, WordQueriesScoreAndKeepTheirFilterAndFields) {
    auto search = query("owner.uid:=alice");
    search.q = "planning";
    const json result = run(search);
    EXPECT_EQ(result["found"], 2);
    for (const auto& hit : result["hits"]) EXPECT_GT(hit["text_match"].get<std::int64_t>(), 0) << hit;
    search.q = "release";
    EXPECT_TRUE(ids(run(search)).empty()) << "d4 is not alice's, d1's release is a tag";
    search.filter = nullptr;
    EXPECT_EQ(ids(run(search)), (std::vector<std::string>{"d4"})) << "tags are not queried";
    search.query_by = {"tags.name"};
    EXPECT_EQ(ids(run(search)), (std::vector<std::string>{"d1"}));
    search.query_by = {};
    std::vector<std::string> everywhere = ids(run(search));
    std::sort(everywhere.begin(), everywhere.end());
    EXPECT_EQ(everywhere, (std::vector<std::string>{"d1", "d4"})) << "no query_by searches every field";
}

TEST_F(SearchQueryTest, PagesCountMatchesAndTheCollectionThroughWrites) {
    auto search = query("", "title:asc");
    search.per_page = 2;
    search.page = 3;
    json result = run(search);
    EXPECT_EQ(ids(result), (std::vector<std::string>{"d5"}));
    EXPECT_EQ(result["found"], 5);
    search.page = 4;
    result = run(search);
    EXPECT_TRUE(ids(result).empty());
    EXPECT_EQ(result["found"], 5) << "a page past the end still counts the matches";
    search.per_page = 0;
    search.page = 1;
    result = run(search);
    EXPECT_TRUE(ids(result).empty());
    EXPECT_EQ(result["found"], 5);

    const auto out_of = [&] { return run(query("")).value("out_of", -1); };
    EXPECT_EQ(out_of(), 5);
    ASSERT_TRUE(m_index->upsert("widget", {{"id", "d1"}, {"title", "replaced"}}));
    EXPECT_EQ(out_of(), 5) << "a replaced document is counted once";
    ASSERT_TRUE(m_index->upsert("widget", {{"id", "d6"}, {"title", "new"}}));
    EXPECT_EQ(out_of(), 6);
    EXPECT_TRUE(m_index->remove("widget", "d2").value());
    EXPECT_FALSE(m_index->remove("widget", "d2").value());
    EXPECT_EQ(out_of(), 5);
    EXPECT_EQ(m_index->document_count("widget"), 5);
    m_index.reset();
    m_index = open();
    EXPECT_EQ(out_of(), 5);
    ASSERT_TRUE(m_index->drop_collection("widget"));
    ASSERT_TRUE(m_index->ensure_collection("widget"));
    EXPECT_EQ(out_of(), 0);
    EXPECT_TRUE(ids(run(query("owner.uid:=alice"))).empty()) << "fields left with their collection";
}

// Four searches hold their connections at once, and a write completes while they do. Each then reads
// the state committed before it began, the write included.
TEST_F(SearchQueryTest, SearchesRunAtOnceAndBesideAWrite) {
    constexpr int kSearches = 4;
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
    m_index->set_search_probe([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    });
    std::vector<json> results(kSearches);
    std::vector<std::thread> searches;
    for (int i = 0; i < kSearches; ++i) searches.emplace_back([&, i] { results[i] = run(query("title:=new")); });
    int in_flight = 0;
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return arrived == kSearches; });
        in_flight = arrived;
    }
    const bool written = static_cast<bool>(m_index->upsert("widget", {{"id", "d6"}, {"title", "new"}}));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (auto& search : searches) search.join();
    EXPECT_EQ(in_flight, kSearches) << "searches in flight at once";
    EXPECT_TRUE(written);
    for (const auto& result : results) EXPECT_EQ(ids(result), (std::vector<std::string>{"d6"}));
}

// Sorted pages of a collection most of whose documents match are read in sort order until the page
// is full, the later pages by sorting every match: the two ways must give one sequence. Many ties,
// numbers beside texts, arrays (the first value counts), missing and null values, documents stored
// again (newest first among ties), excluded ones.
class SortedPagesTest : public SearchIndexFixture {};

TEST_F(SortedPagesTest, EveryPageSizeGivesTheOneOrderOfAllMatches) {
    constexpr int kDocuments = 60;
    json stored = json::array();
    for (int j = 0; j < kDocuments; ++j) {
        json document = {{"id", "t" + std::to_string(100 + (j * 37) % kDocuments)}, {"spare", j % 3 != 0}};
        if (j % 13 == 5) document["group"] = "skip";
        else if (j % 8 != 1) document["group"] = "keep";
        if (j == 17) document["rank"] = nullptr;
        else if (j % 11 == 3) document["rank"] = j % 2 ? "a" : "b";
        else if (j % 7 == 2) document["rank"] = json::array({j % 6, 9 - j % 6});
        else if (j % 5 != 4) document["rank"] = j % 6;
        stored.push_back(document);
    }
    open_with(stored);
    // Stored again: they become the newest.
    std::vector<json> order(stored.begin(), stored.end());
    for (int j : {7, 30}) {
        ASSERT_TRUE(m_index->upsert("widget", order[j]));
        std::rotate(order.begin() + j, order.begin() + j + 1, order.end());
    }
    std::reverse(order.begin(), order.end());  // newest first, the order among ties

    for (const std::string filter : {"group:!=skip", "group:!=skip && (rank:>=1 || spare:=true)"}) {
        for (const bool descending : {true, false}) {
            // Numbers before texts ascending, as SQLite compares them; missing values last either way.
            const auto first_value = [](const json& document) -> const json* {
                const json* value = document.contains("rank") ? &document["rank"] : nullptr;
                if (value && value->is_array()) value = &value->front();
                return value && !value->is_null() ? value : nullptr;
            };
            const auto before = [&](const json& a, const json& b) {
                const json *x = first_value(a), *y = first_value(b);
                if (!x || !y) return x && !y;
                if (x->is_number() != y->is_number()) return x->is_number() != descending;
                return descending ? *y < *x : *x < *y;
            };
            std::vector<json> sorted = order;
            std::stable_sort(sorted.begin(), sorted.end(), before);
            const auto parsed = parse_filter(filter).value();
            std::vector<std::string> expected;
            for (const auto& document : sorted) {
                if (filter_matches(parsed.get(), document)) expected.push_back(document["id"]);
            }
            ASSERT_GT(expected.size(), 40u) << "most documents match, so the early pages are read in sort order";
            for (const int per_page : {1, 6, 20, 250}) {
                SearchQuery search;
                search.collection = "widget";
                search.filter = parsed;
                search.sort_by = {{"rank", descending}};
                search.per_page = per_page;
                std::vector<std::string> listed;
                const int pages = (static_cast<int>(expected.size()) + per_page - 1) / per_page;
                for (search.page = 1; search.page <= pages + 1; ++search.page) {
                    const json result = m_index->search(search).value();
                    EXPECT_EQ(result["found"], expected.size()) << filter << " page " << search.page;
                    const auto page = ids(result);
                    EXPECT_EQ(page.empty(), search.page > pages) << filter << " page " << search.page;
                    listed.insert(listed.end(), page.begin(), page.end());
                }
                EXPECT_EQ(listed, expected)
                    << filter << (descending ? " desc" : " asc") << ", " << per_page << " a page";
            }
        }
    }
}

// Files of the versions before field rows and before their document rowids: their documents are
// filtered and counted after opening.
TEST(SearchIndexUpgrade, BuildsFieldRowsAndCountsOfAnOlderFile) {
    const struct {
        const char* name;
        const char* extra;
    } versions[] = {
        {"text rows", "PRAGMA user_version = 1;"},
        {"field rows without rowids",
         "CREATE TABLE document_fields(collection TEXT, id TEXT, path TEXT, ordinal INTEGER, kind INTEGER, value,"
         " PRIMARY KEY(collection, id, path, ordinal)) WITHOUT ROWID;"
         "CREATE INDEX document_fields_by_value ON document_fields(collection, path, value);"
         "INSERT INTO document_fields VALUES('widget', 'w1', 'organizationId', 1, 0, 'org1');"
         "INSERT INTO document_fields VALUES('widget', 'w2', 'organizationId', 1, 0, 'org2');"
         "CREATE TABLE collection_sizes(collection TEXT PRIMARY KEY, documents INTEGER NOT NULL) WITHOUT ROWID;"
         "INSERT INTO collection_sizes VALUES('widget', 2);"
         "PRAGMA user_version = 2;"},
    };
    for (const auto& version : versions) {
        const auto dir =
            std::filesystem::temp_directory_path() / ("search-fields-upgrade-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        {
            auto db = Database::open(dir / "search.sqlite", Database::Mode::ReadWrite);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db.value().exec(
                std::string("CREATE TABLE collections(name TEXT PRIMARY KEY, created_at INTEGER);"
                            "CREATE TABLE documents(collection TEXT, id TEXT, body TEXT, seq INTEGER,"
                            " PRIMARY KEY(collection, id));"
                            "CREATE VIRTUAL TABLE document_text USING fts5(collection UNINDEXED, id UNINDEXED,"
                            " field UNINDEXED, body, tokenize='unicode61');"
                            "CREATE TABLE text_rows(collection TEXT, id TEXT, text_rowid INTEGER,"
                            " PRIMARY KEY(collection, id, text_rowid)) WITHOUT ROWID;"
                            "INSERT INTO collections VALUES('widget', 0);"
                            "INSERT INTO documents VALUES('widget', 'w1',"
                            " '{\"id\":\"w1\",\"organizationId\":\"org1\"}', 1);"
                            "INSERT INTO documents VALUES('widget', 'w2',"
                            " '{\"id\":\"w2\",\"organizationId\":\"org2\"}', 2);") +
                version.extra))
                << version.name;
        }
        auto opened = SearchIndex::open(dir / "search.sqlite");
        ASSERT_TRUE(opened) << version.name << ": " << opened.error().message;
        SearchQuery search;
        search.collection = "widget";
        search.filter = parse_filter("organizationId:=org1").value();
        auto result = opened.value()->search(search);
        ASSERT_TRUE(result) << version.name << ": " << result.error().message;
        EXPECT_EQ(result.value()["found"], 1) << version.name;
        EXPECT_EQ(result.value()["out_of"], 2) << version.name;
        EXPECT_TRUE(opened.value()->upsert("widget", {{"id", "w3"}, {"organizationId", "org1"}})) << version.name;
        EXPECT_EQ(opened.value()->search(search).value()["found"], 2) << version.name;
        opened.value().reset();
        std::filesystem::remove_all(dir);
    }
}

// The words of a query: every plain word must be there (as a word's start with prefix search),
// a quoted phrase as adjacent words, and a word or phrase after a "-" must not be.
TEST(TextQueryTest, WordsPhrasesAndExclusionsBecomeFtsExpressions) {
    struct Case {
        const char* q;
        bool prefix;
        const char* match;
        const char* excluded;
    };
    const std::vector<Case> cases = {
        {"budget", true, R"("budget"*)", ""},
        {"budget", false, R"("budget")", ""},
        {"budget review", true, R"("budget"* AND "review"*)", ""},
        {"budget -review", true, R"("budget"*)", R"("review")"},
        {"-review budget", true, R"("budget"*)", R"("review")"},
        {"budget -review -draft", false, R"("budget")", R"("review" OR "draft")"},
        {R"("quarterly budget")", true, R"("quarterly budget")", ""},
        {R"("quarterly budget" review)", true, R"("quarterly budget" AND "review"*)", ""},
        {R"(budget -"old plan")", true, R"("budget"*)", R"("old plan")"},
        {R"("unclosed phrase)", true, R"("unclosed phrase")", ""},
        {"budget-review", true, R"("budget"* AND "review"*)", ""},
        {"budget - review", true, R"("budget"* AND "review"*)", ""},
        {"-", true, "", ""},
        {"*", true, "", ""},
        {R"("")", true, "", ""},
        {R"(say "it's" OR "NOT" x*)", false, R"("say" AND "it s" AND "OR" AND "NOT" AND "x")", ""},
        {"-review", true, "", R"("review")"},
    };
    for (const auto& c : cases) {
        const TextQuery parsed = parse_text_query(c.q, c.prefix);
        EXPECT_EQ(parsed.match, c.match) << c.q;
        EXPECT_EQ(parsed.excluded, c.excluded) << c.q;
    }
}

TEST_F(SearchQueryTest, ExcludedWordsAndPhrasesLeaveTheDocumentsThatHaveThem) {
    for (const json& document :
         {json{{"id", "b1"}, {"title", "budget"}, {"body", "spending review"}},
          json{{"id", "b2"}, {"title", "budget review"}}, json{{"id", "b3"}, {"title", "quarterly budget plan"}},
          json{{"id", "b4"}, {"title", "budget for the quarterly plan"}}}) {
        ASSERT_TRUE(m_index->upsert("widget", document));
    }
    struct Case {
        const char* q;
        std::vector<std::string> query_by;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"budget", {"title"}, {"b1", "b2", "b3", "b4"}},
        {"budget -review", {"title"}, {"b1", "b3", "b4"}},
        {"budget -review", {"title", "body"}, {"b3", "b4"}},
        {"budget -rev", {"title"}, {"b1", "b2", "b3", "b4"}},
        {R"("quarterly budget")", {"title"}, {"b3"}},
        {R"(budget -"quarterly budget")", {"title"}, {"b1", "b2", "b4"}},
        {"-budget", {"title"}, {"d1", "d2", "d3", "d4", "d5"}},
    };
    for (const auto& c : cases) {
        SearchQuery search = query("");
        search.q = c.q;
        search.query_by = c.query_by;
        const json result = run(search);
        std::vector<std::string> found = ids(result);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.q;
        EXPECT_EQ(result["found"], c.found.size()) << c.q;
    }
}

// A filter may name a field that a document of the collection has carried at any level, whatever its
// value (null and empty lists too), one declared for it, or "id"; the first other one is named.
TEST_F(SearchQueryTest, FiltersOnFieldsTheCollectionNeverHadAreNamed) {
    ASSERT_TRUE(m_index->declare_fields("widget", {"declared.only"}));
    ASSERT_TRUE(m_index->ensure_collection("other"));
    struct Case {
        const char* collection;
        const char* filter;
        const char* unknown;  // "" when every field is known
    };
    const std::vector<Case> cases = {
        {"widget", "n:=5", ""},
        {"widget", "id:=d9", ""},
        {"widget", "tags.name:=misc", ""},
        {"widget", "tags:=x", ""},
        {"widget", "nul:=null", ""},
        {"widget", "obj:=1 && obj.a:=1", ""},
        {"widget", "matrix:=3", ""},
        {"widget", "declared.only:=1", ""},
        {"widget", "missing:=x", "missing"},
        {"widget", "n:=5 && (flag:=true || owner.name:=x)", "owner.name"},
        {"widget", "tags.colour:=red", "tags.colour"},
        {"other", "n:=5", "n"},
        {"other", "id:=d1", ""},
    };
    for (const auto& c : cases) {
        const Filter filter = parse_filter(c.filter).value();
        auto unknown = m_index->unknown_field(c.collection, filter.get());
        ASSERT_TRUE(unknown) << unknown.error().message;
        EXPECT_EQ(unknown.value().value_or(""), c.unknown) << c.collection << " " << c.filter;
    }
    // Fields stay known after their documents are gone, as a schema's do.
    ASSERT_TRUE(m_index->remove("widget", "d4"));
    EXPECT_FALSE(m_index->unknown_field("widget", parse_filter("obj.a:=1").value().get()).value());
}

}  // namespace
}  // namespace ostrelle::service
