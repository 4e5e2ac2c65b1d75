// The search index over a real SQLite file: matching, filters, order, pages and persistence.
#include <gtest/gtest.h>

#include <filesystem>

#include "search_index_fixture.h"
#include "search_service.h"
#include "sqlite_db.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

json widgets() {
    json documents = json::array();
    for (int i = 1; i <= 7; ++i) {
        documents.push_back({{"id", "w" + std::to_string(i)},
                             {"title", i % 2 ? "Quarterly planning notes" : "Standup"},
                             {"contentAsString", "entry number " + std::to_string(i)},
                             {"organizationId", i <= 5 ? "org1" : "org2"},
                             {"updatedAt", {{"_seconds", 1000 + i * 10}}},
                             {"taskTags", json::array({{{"name", i == 3 ? "release" : "misc"}}})}});
    }
    return documents;
}

class SearchIndexTest : public SearchIndexFixture {
protected:
    void SetUp() override { open_with(widgets()); }
    SearchQuery query(std::string q, const std::string& filter = {}) {
        SearchQuery search;
        search.collection = "widget";
        search.q = std::move(q);
        search.query_by = {"title", "taskTags.name"};
        search.filter = parse_filter(filter).value();
        search.sort_by = parse_sort_by("updatedAt._seconds:desc").value();
        return search;
    }
};

TEST_F(SearchIndexTest, MatchesWordsAndPrefixesInTheQueriedFieldsOnly) {
    EXPECT_EQ(ids(m_index->search(query("quarterly")).value()), (std::vector<std::string>{"w7", "w5", "w3", "w1"}));
    EXPECT_EQ(ids(m_index->search(query("plan")).value()).size(), 4u) << "prefix match";
    auto exact = query("plan");
    exact.prefix = false;
    EXPECT_TRUE(ids(m_index->search(exact).value()).empty());
    EXPECT_EQ(ids(m_index->search(query("release")).value()), (std::vector<std::string>{"w3"})) << "nested array field";
    EXPECT_TRUE(ids(m_index->search(query("number")).value()).empty()) << "contentAsString is not queried";
    EXPECT_TRUE(ids(m_index->search(query("\"OR title:* NEAR(")).value()).empty()) << "query text is never FTS syntax";
}

TEST_F(SearchIndexTest, FiltersSortsAndPages) {
    auto search = query("*", "organizationId:=org1");
    search.per_page = 2;
    search.page = 2;
    const json page = m_index->search(search).value();
    EXPECT_EQ(page["found"], 5);
    EXPECT_EQ(page["out_of"], 7);
    EXPECT_EQ(page["page"], 2);
    EXPECT_EQ(ids(page), (std::vector<std::string>{"w3", "w2"}));
    search.page = 3;
    EXPECT_EQ(ids(m_index->search(search).value()), (std::vector<std::string>{"w1"}));
    search.page = 4;
    EXPECT_TRUE(ids(m_index->search(search).value()).empty());
    search.page = 1;
    search.sort_by = parse_sort_by("updatedAt._seconds:asc").value();
    EXPECT_EQ(ids(m_index->search(search).value()), (std::vector<std::string>{"w1", "w2"}));
}

TEST_F(SearchIndexTest, ExcludesFieldsAndSurvivesReopeningAndRemoval) {
    auto search = query("*", "id:=w4");
    search.exclude_fields = {"contentAsString", "updatedAt._seconds"};
    const json hit = m_index->search(search).value()["hits"][0]["document"];
    EXPECT_FALSE(hit.contains("contentAsString"));
    EXPECT_TRUE(hit["updatedAt"].empty());
    EXPECT_EQ(hit["title"], "Standup");

    ASSERT_TRUE(m_index->upsert("widget", {{"id", "w4"}, {"title", "Renamed retro"}, {"organizationId", "org1"}}));
    m_index.reset();
    m_index = open();
    EXPECT_EQ(ids(m_index->search(query("retro")).value()), (std::vector<std::string>{"w4"}));
    EXPECT_TRUE(ids(m_index->search(query("standup", "id:=w4")).value()).empty()) << "old text left the index";
    EXPECT_TRUE(m_index->remove("widget", "w4").value());
    EXPECT_FALSE(m_index->get("widget", "w4"));
    EXPECT_TRUE(ids(m_index->search(query("retro")).value()).empty());
    EXPECT_FALSE(m_index->upsert("widget", {{"title", "no id"}}));
}

// The requests of the tasks page and of the search bar, as the client sends them, parameters as text.
TEST_F(SearchIndexTest, AnswersTheClientsQueriesAsSent) {
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(
            m_index->upsert("widget", {{"id", "t" + std::to_string(i)},
                                       {"title", "Task " + std::to_string(i)},
                                       {"organizationId", "org1"},
                                       {"archived", i == 4},
                                       {"attributes", {{"daily", {{"type", "task"}}}}},
                                       {"contentEmbedding", json::array({0.1, 0.2})},
                                       {"createdAt", {{"_seconds", 500 + i}}},
                                       {"updatedAt", {{"_seconds", 2000 - i}}},
                                       {"taskTags", json::array({{{"name", i == 2 ? "launch" : "chore"}}})},
                                       {"properties",
                                        {{"WORK",
                                          {{"status", {{"value", {{"id", i == 3 ? "BACKLOG" : "TODO"}}}}},
                                           {"assignee", {{"value", json::array({i == 1 ? "bob" : "alice"})}}}}}}}}));
    }
    const auto run = [&](const SearchParams& params) {
        auto query = build_search_query("widget", params, json::object());
        EXPECT_TRUE(query) << query.error().message;
        return m_index->search(query.value()).value();
    };
    const SearchParams section = {
        {"type", "search"},
        {"q", "*"},
        {"query_by", "title,taskTags.name"},
        {"filter_by",
         "properties.WORK.status.value.id:=[TODO]&&properties.WORK.assignee.value:=[alice, bob]&&archived:=false"},
        {"per_page", "1"},
        {"exclude_fields", ""},
        {"page", "2"},
        {"sort_by", "updatedAt._seconds:desc"}};
    const json page = run(section);
    EXPECT_EQ(page["found"], 2) << "t3 is in the backlog, t4 archived";
    EXPECT_EQ(ids(page), (std::vector<std::string>{"t2"}));
    EXPECT_TRUE(page["hits"][0]["document"].contains("contentEmbedding")) << "an empty exclude_fields keeps all";
    SearchParams tagged = section;
    tagged["q"] = "launch";
    tagged["page"] = "1";
    EXPECT_EQ(ids(run(tagged)), (std::vector<std::string>{"t2"})) << "found by its tag's name";

    const json semantic = run({{"q", "task"},
                               {"query_by", "contentEmbedding"},
                               {"exclude_fields",
                                "attributes, archived, commentsCount, organizationId, source, type, "
                                "contentEmbedding,titleEmbedding, contentAsJsonString"},
                               {"prefix", "false"},
                               {"limit", "50"},
                               {"filter_by", "createdAt._seconds:>=502 && createdAt._seconds:<=503"},
                               {"sort_by", "createdAt._seconds:desc"}});
    EXPECT_EQ(ids(semantic), (std::vector<std::string>{"t3", "t2"}));
    const json& document = semantic["hits"][0]["document"];
    for (const char* gone : {"attributes", "archived", "organizationId", "contentEmbedding"})
        EXPECT_FALSE(document.contains(gone)) << gone;
    EXPECT_EQ(document["title"], "Task 3");
}

// A file written before text rows were tracked: its text table holds a stale row for w1 that no
// document has any more. Opening it rebuilds the text from the stored documents.
TEST(SearchIndexUpgrade, RebuildsTextRowsOfAnOlderFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("search-index-upgrade-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        auto db = Database::open(dir / "search.sqlite", Database::Mode::ReadWrite);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db.value().exec(
            "CREATE TABLE collections(name TEXT PRIMARY KEY, created_at INTEGER);"
            "CREATE TABLE documents(collection TEXT, id TEXT, body TEXT, seq INTEGER, PRIMARY KEY(collection, id));"
            "CREATE VIRTUAL TABLE document_text USING fts5(collection UNINDEXED, id UNINDEXED, field UNINDEXED, body,"
            " tokenize='unicode61');"
            "INSERT INTO collections VALUES('widget', 0);"
            "INSERT INTO documents VALUES('widget', 'w1', '{\"id\":\"w1\",\"title\":\"fresh words\"}', 1);"
            "INSERT INTO document_text VALUES('widget', 'w1', 'title', 'stale words');"));
    }
    auto opened = SearchIndex::open(dir / "search.sqlite");
    ASSERT_TRUE(opened) << opened.error().message;
    auto& index = *opened.value();
    SearchQuery search;
    search.collection = "widget";
    search.query_by = {"title"};
    search.q = "fresh";
    EXPECT_EQ(index.search(search).value()["found"], 1);
    search.q = "stale";
    EXPECT_EQ(index.search(search).value()["found"], 0) << "text of an older version left the index";
    // Rows written after the upgrade are removed with their document.
    ASSERT_TRUE(index.upsert("widget", {{"id", "w1"}, {"title", "newer words"}}));
    search.q = "fresh";
    EXPECT_EQ(index.search(search).value()["found"], 0);
    EXPECT_TRUE(index.remove("widget", "w1").value());
    search.q = "newer";
    EXPECT_EQ(index.search(search).value()["found"], 0);
    opened.value().reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ostrelle::service
