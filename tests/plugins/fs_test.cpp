/*
 * Drives the file plugin over a real temporary folder tree and checks which paths it answers for,
 * which it refuses and what reaches the page. Each fixture test starts with a note inside the data
 * folder, a file outside it and a link leading from one to the other, and uses scopes taken from
 * the permission table for the local window "main". Most tests call the plugin directly, one sends
 * requests through the dispatcher and a task thread, and the last asks the permission table alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <gmock/gmock.h>

#include "bridge/dispatcher.h"
#include "fs/fs_plugin.h"
#include "permissions/permission_table.h"
#include "scope/granted_scope.h"
#include "task_runtime.h"

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;

class FsPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name, so the tree is removed both before and after each.
        m_root = fs::temp_directory_path() / ("ostrelle-fs-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        // The cache and data/logs folders named below are not created here: the mkdir test must
        // find them absent, or its success would prove nothing.
        for (const char* dir : {"config", "data", "outside"}) fs::create_directories(m_root / dir);
        std::ofstream(m_root / "data" / "notes.txt") << "one\ntwo\n";
        std::ofstream(m_root / "outside" / "secret.txt") << "secret";
        // The text of data/escape/secret.txt lies inside the data folder while its target does
        // not, so refusing it takes a check that resolves links.
        fs::create_directory_symlink(m_root / "outside", m_root / "data" / "escape");
        AppFolders folders{m_root / "config", m_root / "data", m_root / "data", m_root / "cache",
                           m_root / "data" / "logs"};
        // Resolves the numeric baseDir of a request. Only 14 is known here; any other number
        // yields no folder.
        m_fs = std::make_unique<FsPlugin>(folders, [this](std::int64_t n) -> std::optional<fs::path> {
            if (n == 14) return m_root / "data";
            return std::nullopt;
        });
        // The grant depends on window and origin, so both are set before either scope is taken.
        // The read_text_file scope also serves the read_file, read_dir and line-reading calls
        // below.
        shell::CommandRequest request;
        request.window_label = "main";
        request.origin = OriginKind::local;
        m_exists_scope = granted_scope(permission_table(), request, "fs", "exists");
        m_read_scope = granted_scope(permission_table(), request, "fs", "read_text_file");
    }
    void TearDown() override { fs::remove_all(m_root); }

    static Json at(const fs::path& path) { return {{"path", path.string()}}; }

    fs::path m_root;
    std::unique_ptr<FsPlugin> m_fs;
    PatternList m_exists_scope;
    PatternList m_read_scope;
};

TEST_F(FsPluginTest, ExistsAnswersOnlyInsideTheDataFolder) {
    auto inside = m_fs->exists(at(m_root / "data" / "notes.txt"), m_exists_scope);
    ASSERT_TRUE(inside.ok()) << inside.error().message;
    EXPECT_EQ(inside.value(), true);
    // A missing file inside the scope is an ordinary false, not an error.
    EXPECT_EQ(m_fs->exists(at(m_root / "data" / "missing"), m_exists_scope).value(), false);
    auto relative = m_fs->exists({{"path", "notes.txt"}, {"options", {{"baseDir", 14}}}}, m_exists_scope);
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ(relative.value(), true);

    // The refusal must not depend on existence: outside/secret.txt exists and config/x does not,
    // yet both get the same "forbidden path" error instead of true or false.
    for (const fs::path& refused :
         {m_root / "outside" / "secret.txt", m_root / "data" / ".." / "outside" / "secret.txt",
          m_root / "data" / "escape" / "secret.txt", m_root / "data" / "escape", m_root / "config" / "x",
          fs::path("/etc/passwd")}) {
        auto answer = m_fs->exists(at(refused), m_exists_scope);
        ASSERT_FALSE(answer.ok()) << refused;
        EXPECT_NE(answer.error().message.find("forbidden path"), std::string::npos);
    }
    // A base folder does not widen the scope: data joined with ../outside/secret.txt lands in
    // outside, and an absolute path gains nothing from a baseDir.
    EXPECT_FALSE(
        m_fs->exists({{"path", "../outside/secret.txt"}, {"options", {{"baseDir", 14}}}}, m_exists_scope).ok());
    EXPECT_FALSE(m_fs->exists({{"path", "/etc/passwd"}, {"options", {{"baseDir", 14}}}}, m_exists_scope).ok());
    EXPECT_FALSE(m_fs->exists({{"path", 5}}, m_exists_scope).ok());
}

TEST_F(FsPluginTest, ReadsReachTheAppFoldersAndNothingElse) {
    auto text = m_fs->read_text_file(at(m_root / "data" / "notes.txt"), m_read_scope);
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(text.value(), "one\ntwo\n");
    auto bytes = m_fs->read_file(at(m_root / "data" / "notes.txt"), m_read_scope);
    ASSERT_TRUE(bytes.ok());
    // Two words of three letters and two newlines make 8 bytes.
    EXPECT_EQ(bytes.value().size(), 8u);
    EXPECT_FALSE(m_fs->read_text_file(at(m_root / "data" / "escape" / "secret.txt"), m_read_scope).ok());
    EXPECT_FALSE(m_fs->read_text_file(at(m_root / "outside" / "secret.txt"), m_read_scope).ok());
    auto listing = m_fs->read_dir(at(m_root / "data"), m_read_scope);
    ASSERT_TRUE(listing.ok());
    // The entries are notes.txt and the link itself, which is listed although reading through it
    // is refused.
    EXPECT_EQ(listing.value().size(), 2u);

    // The returned rid names an open reader that keeps its position between calls. The final
    // newline adds no empty third line; null marks the end, and one more call after that null is
    // an error.
    auto rid = m_fs->read_text_file_lines(at(m_root / "data" / "notes.txt"), m_read_scope);
    ASSERT_TRUE(rid.ok());
    Json next = {{"rid", rid.value()}};
    EXPECT_EQ(m_fs->read_text_file_lines_next(next).value(), "one");
    EXPECT_EQ(m_fs->read_text_file_lines_next(next).value(), "two");
    EXPECT_TRUE(m_fs->read_text_file_lines_next(next).value().is_null());
    EXPECT_FALSE(m_fs->read_text_file_lines_next(next).ok());
}

TEST_F(FsPluginTest, CreatesTheAppFoldersButNotElsewhere) {
    // The pattern list passed here is empty, so success cannot come from a granted pattern; both
    // folders are among those handed over in AppFolders.
    ASSERT_TRUE(m_fs->mkdir({{"path", (m_root / "cache").string()}}, {}).ok());
    EXPECT_TRUE(fs::is_directory(m_root / "cache"));
    ASSERT_TRUE(
        m_fs->mkdir({{"path", (m_root / "data" / "logs").string()}, {"options", {{"recursive", true}}}}, {}).ok());
    EXPECT_FALSE(m_fs->mkdir(at(m_root / "outside" / "new"), {}).ok());
    EXPECT_FALSE(m_fs->mkdir(at(m_root / "data" / "escape" / "new"), {}).ok());
    // Both refused paths would have created this same folder, the second by way of the link, so
    // one check covers both.
    EXPECT_FALSE(fs::exists(m_root / "outside" / "new"));
}

// A name or a text that is not UTF-8 still gets its answer to the page: through the dispatcher,
// on a task thread, encoded as the page's bridge reads it.
TEST_F(FsPluginTest, RepliesSettleForNamesAndTextsThatAreNotUtf8) {
    // The byte E9 would start a three-byte UTF-8 sequence, but a dot follows, so the name is
    // invalid UTF-8 though Linux accepts it as a file name.
    std::ofstream(m_root / "data" / "caf\xE9.txt") << "x";
    shell::CommandTable commands;
    // Adapts a plugin method to a table entry. The name is kept as a pointer, which is fine for
    // the string literals passed below, and the scope is worked out anew for each request.
    auto add = [&](const char* name, Result<Json> (FsPlugin::*action)(const Json&, const PatternList&)) {
        commands.add(name, {shell::RunsOn::runtime, [this, name, action](const shell::CommandRequest& request) {
                                return ((*m_fs).*action)(request.args,
                                                         granted_scope(permission_table(), request, "fs", name));
                            }});
    };
    add("read_dir", &FsPlugin::read_dir);
    add("read_text_file", &FsPlugin::read_text_file);
    runtime::TaskRuntime tasks;
    // The task runtime is declared first and so outlives the dispatcher that hands it work.
    shell::Dispatcher dispatcher(
        {}, permission_table(), [&](std::function<void()> body) { (void)tasks.spawn(std::move(body)); },
        std::make_shared<shell::StateRegistry>());
    dispatcher.add_plugin("fs", std::move(commands));
    dispatcher.mark_ready();
    auto call = [&](const char* command, const fs::path& path) -> Json {
        // Shared with the reply callback, so a reply that arrives after the wait below has given
        // up still finds a live promise.
        auto wire = std::make_shared<std::promise<std::string>>();
        dispatcher.invoke({std::string("plugin:fs|") + command, at(path), "main", OriginKind::local},
                          [wire](Result<Json> result) { wire->set_value(shell::encode_reply(result)); });
        auto answer = wire->get_future();
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            return {{"ok", false}, {"error", "no answer within 10 s"}};
        }
        return Json::parse(answer.get());
    };

    Json listing = call("read_dir", m_root / "data");
    ASSERT_EQ(listing.value("ok", false), true) << listing.dump();
    std::vector<std::string> names;
    for (const Json& entry : listing["value"]) names.push_back(entry["name"].get<std::string>());
    // EF BF BD is the replacement character U+FFFD in UTF-8: the one bad byte becomes one such
    // character and the rest of the name survives.
    EXPECT_THAT(names, ::testing::Contains("caf\xEF\xBF\xBD.txt"));
    std::ofstream(m_root / "data" / "latin1.txt") << "na\xEFve\n";
    EXPECT_EQ(call("read_text_file", m_root / "data" / "latin1.txt"),
              (Json{{"ok", true}, {"value", "na\xEF\xBF\xBDve\n"}}));
}

// No plugin runs here; the refusals come from the permission table, even for the local main window
// that holds the other grants.
TEST(FsPermissions, WritesRemovalsRenamesAndOpensStayRefused) {
    for (const char* command :
         {"write_file", "write_text_file", "remove", "rename", "copy_file", "open", "create", "truncate"}) {
        auto answer = authorize(permission_table(), {"fs", command, "main", OriginKind::local});
        EXPECT_FALSE(answer.ok()) << command;
    }
    EXPECT_FALSE(authorize(permission_table(), {"process", "exit", "main", OriginKind::local}).ok());
    EXPECT_FALSE(authorize(permission_table(), {"opener", "open_path", "main", OriginKind::local}).ok());
}

}  // namespace
}  // namespace ostrelle::plugins
