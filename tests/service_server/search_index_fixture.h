// A search index in a fresh SQLite file of its own per test, with a "widget" collection holding the
// documents a test gives; removed after the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "search_index.h"

namespace ostrelle::service {

class SearchIndexFixture : public ::testing::Test {
protected:
    // Opens the index and stores `documents`; called from a test's SetUp.
    void open_with(const nlohmann::json& documents) {
        m_dir = std::filesystem::temp_directory_path() /
                ("search-index-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_index = open();
        ASSERT_TRUE(m_index);
        ASSERT_TRUE(m_index->ensure_collection("widget"));
        for (const auto& document : documents) ASSERT_TRUE(m_index->upsert("widget", document));
    }
    void TearDown() override {
        m_index.reset();
        std::filesystem::remove_all(m_dir);
    }
    std::unique_ptr<SearchIndex> open() {
        auto index = SearchIndex::open(m_dir / "search.sqlite");
        EXPECT_TRUE(index) << (index ? "" : index.error().message);
        return index ? std::move(index.value()) : nullptr;
    }
    static std::vector<std::string> ids(const nlohmann::json& result) {
        std::vector<std::string> out;
        for (const auto& hit : result.value("hits", nlohmann::json::array())) out.push_back(hit["document"]["id"]);
        return out;
    }

    std::filesystem::path m_dir;
    std::unique_ptr<SearchIndex> m_index;
};

}  // namespace ostrelle::service
