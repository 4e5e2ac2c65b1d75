/*
 * Checks the permission table and the decisions authorize draws from it. The table is looked up by
 * plugin and command, and a grant can carry a scope id that leads to the allowed paths or URLs.
 * The lookup cases then ask for a decision with a window label and an origin added, and the
 * remaining tests cover how permissions are named, how manifests are listed and how window
 * patterns match.
 */
#include <gtest/gtest.h>

#include "permissions/permission_table.h"

namespace ostrelle {
namespace {

TEST(PermissionTable, ResolvesTheCapabilityTo105Commands) {
    const auto& table = permission_table();
    EXPECT_EQ(table.commands.size(), 105u);
    // Each command of the window's default set is granted twice; the rest once, but for the two
    // scoped grants.
    EXPECT_EQ(table.find("window", "is_closable")->size(), 2u);
    EXPECT_EQ(table.find("window", "close")->size(), 1u);
    ASSERT_EQ(table.find("fs", "exists")->size(), 2u);
    EXPECT_EQ(table.find("fs", "exists")->at(1).scope_id, 1);
    ASSERT_EQ(table.find("opener", "open_url")->size(), 2u);
    // Follows the grant's scope id into command_scopes; at() throws on a missing key or index,
    // which fails the test instead of reading past the end.
    EXPECT_EQ(table.command_scopes.at(table.find("opener", "open_url")->at(1).scope_id).allow.at(1).value,
              "http://localhost:3000/*");
    EXPECT_EQ(table.command_scopes.at(1).allow.at(0).value, "$APPDATA/*");
    EXPECT_EQ(table.global_scopes.at("opener").allow.size(), 4u);
}

// One request and the answer expected for it.
struct LookupCase {
    const char* plugin;
    const char* command;
    const char* label;
    OriginKind origin;
    bool allowed;
};

// Keeps the test names stable: the default printer would dump the struct's bytes, pointers included.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.plugin << "|" << c.command << "@" << c.label << (c.origin == OriginKind::local ? "" : "-remote");
}

// Has no state of its own; it only carries the case, so each one runs and is reported as a
// separate test.
class PermissionLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PermissionLookup, AllowsOnlyTheMainWindowsLocalPages) {
    const auto& c = GetParam();
    auto result = authorize(permission_table(), {c.plugin, c.command, c.label, c.origin});
    EXPECT_EQ(result.ok(), c.allowed) << c.plugin << "|" << c.command << " on " << c.label;
    if (!c.allowed) {
        // A refusal has to name the permission that would allow the command, for example
        // "core:window:allow-set-title" for set_title.
        EXPECT_NE(result.error().message.find(PermissionTable::allow_permission(c.plugin, c.command)),
                  std::string::npos)
            << result.error().message;
    }
}

// Several rows differ from an allowed one in a single point. "event|listen" passes for the local
// "main" window, but fails once the origin is remote or the label is "second". "Window" with a
// capital fails where "window" passes, so plugin names are matched by case.
INSTANTIATE_TEST_SUITE_P(Cases, PermissionLookup,
                         ::testing::Values(LookupCase{"window", "close", "main", OriginKind::local, true},
                                           LookupCase{"window", "title", "main", OriginKind::local, true},
                                           LookupCase{"window", "set_title", "main", OriginKind::local, false},
                                           LookupCase{"window", "set_size", "main", OriginKind::local, false},
                                           LookupCase{"process", "restart", "main", OriginKind::local, true},
                                           LookupCase{"process", "exit", "main", OriginKind::local, false},
                                           LookupCase{"event", "listen", "main", OriginKind::local, true},
                                           LookupCase{"event", "listen", "main", OriginKind::remote, false},
                                           LookupCase{"event", "listen", "second", OriginKind::local, false},
                                           LookupCase{"fs", "write_file", "main", OriginKind::local, false},
                                           LookupCase{"opener", "open_path", "main", OriginKind::local, false},
                                           LookupCase{"dialog", "open", "main", OriginKind::local, false},
                                           LookupCase{"Window", "close", "main", OriginKind::local, false}));

TEST(PermissionTable, NamesCorePermissionsUnderCoreManifests) {
    // The window plugin gets the "core:" prefix and process does not; underscores in the command
    // become hyphens.
    EXPECT_EQ(PermissionTable::allow_permission("window", "set_title"), "core:window:allow-set-title");
    EXPECT_EQ(PermissionTable::allow_permission("process", "exit"), "process:allow-exit");
    auto refused = authorize(permission_table(), {"window", "set_title", "main", OriginKind::local});
    ASSERT_FALSE(refused.ok());
}

TEST(PermissionTable, CatalogueListsEveryManifest) {
    const auto& manifests = permission_table().manifests;
    ASSERT_EQ(manifests.size(), 17u);
    auto process =
        std::find_if(manifests.begin(), manifests.end(), [](const Manifest& m) { return m.name == "process"; });
    // Has to stop the test here, since the loop below dereferences the iterator.
    ASSERT_NE(process, manifests.end());
    std::vector<std::string> ids;
    for (const auto& p : process->permissions) ids.push_back(p.identifier);
    // The order counts as well: each command's allow entry comes directly before its deny entry.
    EXPECT_EQ(ids, (std::vector<std::string>{"allow-exit", "deny-exit", "allow-restart", "deny-restart"}));
}

TEST(WindowPattern, MatchesGlobs) {
    EXPECT_TRUE(WindowPattern::parse("main").value().matches("main"));
    // A pattern has to cover the whole label, so "main" does not match "main2"; only a wildcard
    // leaves the rest open.
    EXPECT_FALSE(WindowPattern::parse("main").value().matches("main2"));
    EXPECT_TRUE(WindowPattern::parse("ma*").value().matches("main"));
    // An empty pattern and an unclosed bracket are refused when parsed, so matches() is never
    // reached with them.
    EXPECT_FALSE(WindowPattern::parse("").ok());
    EXPECT_FALSE(WindowPattern::parse("ma[in").ok());
}

}  // namespace
}  // namespace ostrelle
