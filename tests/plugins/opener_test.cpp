/*
 * Checks URL opening and item revealing by putting a recording script named xdg-open first on PATH
 * and reading back the arguments it was given. The handler runs as a separate process, so tests
 * that expect a call poll the record file, while the refusal test waits a moment and expects no
 * file at all. PATH belongs to the whole process, so teardown puts the old value back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "opener/opener.h"
#include "permissions/permission_table.h"
#include "scope/granted_scope.h"

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;

// A recording xdg-open first on PATH: each call appends its arguments, one per line.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("ostrelle-opener-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_record = m_folder / "opened.txt";
        std::ofstream script(m_folder / "xdg-open");
        // Quoting "$@" and "$a" keeps each argument whole, so a URL split into two arguments would
        // show up as two lines.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_record.string() << "'; done\n";
        // Linux refuses to execute a file that is still open for writing, so the script is closed
        // before anything can start it.
        script.close();
        fs::permissions(m_folder / "xdg-open", fs::perms::owner_all);
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        m_path = std::getenv("PATH");
        setenv("PATH", (m_folder.string() + ":" + m_path).c_str(), 1);
        shell::CommandRequest request;
        request.window_label = "main";
        request.origin = OriginKind::local;
        m_scope = granted_scope(permission_table(), request, "opener", "open_url");
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        fs::remove_all(m_folder);
    }
    // Polls up to 100 times, 50 ms apart, so for about five seconds. Counting newlines rather than
    // text keeps a half-written line from passing as complete; a timeout gives an empty string,
    // which fails the caller's comparison.
    std::string recorded(std::size_t lines) {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(m_record);
            std::stringstream text;
            text << in.rdbuf();
            std::string got = text.str();
            if (std::count(got.begin(), got.end(), '\n') >= static_cast<long>(lines)) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

    fs::path m_folder;
    fs::path m_record;
    std::string m_path;
    PatternList m_scope;
};

TEST_F(OpenerTest, AllowedUrlsReachTheSystemHandlerAsOneArgument) {
    // A shell would split this at the semicolon and ampersand and run the substitution, so getting
    // it back verbatim shows that none interpreted it.
    const std::string tricky = "https://example.com/a;b&c=$(id)";
    ASSERT_TRUE(open_url("mailto:team@example.com", m_scope).ok());
    ASSERT_TRUE(open_url(tricky, m_scope).ok());
    // The handlers run concurrently, so only the set of opened URLs is fixed, not their order.
    std::string record = recorded(2);
    // A multiset keeps duplicates, so a URL opened twice would fail the comparison.
    std::multiset<std::string> opened;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) opened.insert(line);
    EXPECT_EQ(opened, (std::multiset<std::string>{"mailto:team@example.com", tricky})) << record;
}

TEST_F(OpenerTest, RefusedUrlsNeverReachTheHandler) {
    for (const char* url : {"file:///etc/passwd", "https://example.com/a b", "-https://x", "smb://host/share", ""}) {
        EXPECT_FALSE(open_url(url, m_scope).ok()) << url;
    }
    std::string other = "firefox";
    EXPECT_FALSE(open_url("https://example.com", m_scope, &other).ok());
    // Gives a handler started by mistake time to write its record before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(OpenerTest, RevealOpensTheFolderOfAnExistingItem) {
    std::ofstream(m_folder / "item.txt") << "x";
    ASSERT_TRUE(reveal_item_in_dir(m_folder / "item.txt").ok());
    // The folder is expected in canonical form, with links in the temporary path resolved, and
    // without the item's own name.
    EXPECT_EQ(recorded(1), fs::canonical(m_folder).string() + "\n");
    EXPECT_FALSE(reveal_item_in_dir(m_folder / "missing").ok());
    EXPECT_FALSE(reveal_item_in_dir("relative").ok());
}

}  // namespace
}  // namespace ostrelle::plugins
