/*
 * Pins down the rules that decide which URLs and paths a granted scope lets through. The URL tests
 * use the patterns that the permission table grants to a window, the glob test calls the matchers
 * directly, and the path tests apply small handwritten scopes to a temporary tree with links in
 * it. For the path results to hold, the pattern's folder and the requested path must both be
 * resolved before they are compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "permissions/permission_table.h"
#include "scope/granted_scope.h"
#include "scope/scope.h"

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;

// Only the window label varies between calls, so a different result for two windows comes from the
// label alone.
PatternList opener_scope_for(std::string_view window) {
    shell::CommandRequest request;
    request.name = "plugin:opener|open_url";
    request.window_label = std::string(window);
    request.origin = OriginKind::local;
    return granted_scope(permission_table(), request, "opener", "open_url");
}

TEST(OpenerScope, GlobalAndCommandScopesDecideWhichUrlsOpen) {
    PatternList scope = opener_scope_for("main");
    // The cases turn on the scheme, port and query included. Matching is case-sensitive: HTTPS in
    // capitals is refused although https is allowed.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"mailto:team@example.com", true},
        {"tel:+4930123456", true},
        {"http://example.com/page", true},
        {"https://example.com/a?b=c", true},
        {"http://localhost:3000/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"ostrelle://apply-custom-token/a", false},
        {"HTTPS://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(url_in_scope(scope, c.url), c.allowed) << c.url;
}

TEST(OpenerScope, AnotherWindowIsGrantedNothing) {
    PatternList scope = opener_scope_for("second");
    // Accepts either form of "nothing granted": no allow patterns at all, or patterns that do not
    // match.
    EXPECT_TRUE(scope.allow.empty() || !url_in_scope(scope, "https://example.com"));
    shell::CommandRequest request;
    request.window_label = "second";
    request.origin = OriginKind::local;
    for (const char* command : {"open_url", "exists", "check", "restart", "get_current"}) {
        // Pairs each command with its plugin; the last branch serves open_url.
        std::string plugin = command == std::string("exists")        ? "fs"
                             : command == std::string("check")       ? "updater"
                             : command == std::string("restart")     ? "process"
                             : command == std::string("get_current") ? "deep-link"
                                                                     : "opener";
        // The same command is asked for both windows, so the refusal is tied to the window and not
        // to an unknown command.
        EXPECT_FALSE(authorize(permission_table(), {plugin, command, "second", OriginKind::local}).ok()) << command;
        EXPECT_TRUE(authorize(permission_table(), {plugin, command, "main", OriginKind::local}).ok()) << command;
    }
}

// In a path a single star stands for exactly one segment: /a has none and /a/b/c has two, so both
// fail. A double star spans segments, and in a URL even the single star crosses slashes.
TEST(Glob, SingleStarStaysInOneSegmentForPaths) {
    EXPECT_TRUE(path_glob_matches("/a/*", "/a/b"));
    EXPECT_FALSE(path_glob_matches("/a/*", "/a/b/c"));
    EXPECT_FALSE(path_glob_matches("/a/*", "/a"));
    EXPECT_TRUE(path_glob_matches("/a/**", "/a/b/c"));
    EXPECT_FALSE(path_glob_matches("/a/*", "/ab"));
    EXPECT_TRUE(url_glob_matches("https://*", "https://a/b/c"));
}

class PathScope : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("ostrelle-scope-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data" / "inner");
        fs::create_directories(m_root / "outside");
        std::ofstream(m_root / "outside" / "secret") << "x";
        std::ofstream(m_root / "data" / "file") << "x";
        fs::create_directory_symlink(m_root / "outside", m_root / "data" / "link-out");
        fs::create_symlink(m_root / "outside" / "secret", m_root / "data" / "secret-link");
        // With one star, data/file is in scope, but data itself is not.
        m_variables = {{"$APPDATA", m_root / "data"}};
        m_scope.allow = {"$APPDATA/*"};
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    PathVariables m_variables;
    PatternList m_scope;
};

TEST_F(PathScope, TraversalAndLinksCannotLeaveTheFolder) {
    // A target need not exist, as not-yet shows. The path data/missing/../../outside steps up
    // twice and ends at outside, even though the folder it climbs out of is absent. Both links
    // match the pattern as text and are refused for where they lead.
    struct Case {
        fs::path path;
        bool allowed;
    } cases[] = {
        {m_root / "data" / "file", true},
        {m_root / "data" / "not-yet", true},
        {m_root / "data" / "inner" / ".." / "file", true},
        {m_root / "data" / ".." / "outside" / "secret", false},
        {m_root / "data" / "missing" / ".." / ".." / "outside", false},
        {m_root / "data" / "link-out", false},
        {m_root / "data" / "link-out" / "secret", false},
        {m_root / "data" / "secret-link", false},
        {m_root / "outside" / "secret", false},
        {m_root / "data", false},
        {"relative/file", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_in_scope(m_scope, m_variables, c.path), c.allowed) << c.path;
}

TEST_F(PathScope, AFolderThatIsItselfALinkIsComparedByItsTarget) {
    // Tried in both directions: first the variable goes through the link and the path is direct,
    // then the reverse. Resolving just one side would fail one of them.
    fs::create_directory_symlink(m_root / "data", m_root / "data-link");
    PathVariables through_link{{"$APPDATA", m_root / "data-link"}};
    EXPECT_TRUE(path_in_scope(m_scope, through_link, m_root / "data" / "file"));
    EXPECT_TRUE(path_in_scope(m_scope, m_variables, m_root / "data-link" / "file"));
}

TEST_F(PathScope, DenyWinsOverAllow) {
    // The file now matches both lists and is refused, while its sibling matches the allow pattern
    // alone.
    m_scope.deny = {"$APPDATA/file"};
    EXPECT_FALSE(path_in_scope(m_scope, m_variables, m_root / "data" / "file"));
    EXPECT_TRUE(path_in_scope(m_scope, m_variables, m_root / "data" / "other"));
    // A pattern with an unknown variable grants nothing.
    PatternList unknown{{"$NOPE/*"}, {}};
    EXPECT_FALSE(path_in_scope(unknown, m_variables, m_root / "data" / "file"));
}

}  // namespace
}  // namespace ostrelle::plugins
