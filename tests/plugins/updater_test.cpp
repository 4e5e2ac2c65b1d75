// The updater against a release server on 127.0.0.1, with keys, archives and signatures made by
// Debian's minisign tool for each test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "updater/updater.h"

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that archive-like content compares byte for byte. A file that cannot be
// opened gives an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The braces make the redirection cover the whole command, including one with its own pipes or
// redirects. A failed assertion leaves only this function; the test records it and the caller
// carries on.
void run(const std::string& command) {
    ASSERT_EQ(std::system(("{ " + command + "; } > /dev/null 2>&1").c_str()), 0) << "failed: " << command;
}

std::string base64_of(const fs::path& path) {
    // With -w0 the output is a single line without a newline at the end, ready to be placed in a
    // JSON string or a setting.
    FILE* pipe = ::popen(("base64 -w0 '" + path.string() + "'").c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("ostrelle-updater-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "site");
        fs::create_directories(m_root / "install");
        // A fatal failure in SetUp skips the test body, but TearDown still runs, which is why the
        // server id starts at -1.
        ASSERT_EQ(std::system("command -v minisign > /dev/null"), 0) << "minisign is not installed";
        make_key("key");
        // Only the first key's public half goes into the updater's options, so whatever this
        // second key signs must be refused.
        make_key("other");
        m_installed = m_root / "install" / "ostrelle";
        // This text and the 0755 mode are what later checks compare: the text must survive a
        // refused update, the mode a successful one.
        std::ofstream(m_installed) << "old program 1.0.5";
        fs::permissions(m_installed, fs::perms(0755));
        start_server();
    }
    void TearDown() override {
        // The guard matters because kill with -1 would signal every process this one may signal.
        // Waiting for the child ensures that it is gone before its folder is removed.
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        fs::remove_all(m_root);
    }

    void make_key(const std::string& name) {
        // Without -W the tool would ask for a password and the test would hang or fail; -f lets it
        // overwrite existing key files.
        run("minisign -G -W -f -p '" + (m_root / (name + ".pub")).string() + "' -s '" +
            (m_root / (name + ".key")).string() + "'");
    }

    void start_server() {
        // The server's standard output becomes the write end of this pipe, and its first line
        // carries the port it listens on.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // The child turns into the server. If that fails it leaves through _exit, which skips the
        // test process's exit handlers, and the closed pipe then makes the read below return null.
        m_server = ::fork();
        if (m_server == 0) {
            ::dup2(out[1], 1);
            ::execlp("python3", "python3", OSTRELLE_FEED_SERVER, (m_root / "site").c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char line[32] = {};
        FILE* reader = ::fdopen(out[0], "r");
        // Blocks until the server has reported its port, so no request can be sent before the
        // address is known.
        ASSERT_NE(std::fgets(line, sizeof line, reader), nullptr) << "the feed server did not start";
        std::fclose(reader);
        // Drops the newline that fgets keeps: "40123" and a newline are six characters, of which
        // five are used.
        m_base = "http://127.0.0.1:" + std::string(line, std::strlen(line) - 1);
    }

    // Publishes `program` as a gzip archive signed with `signer`, and a feed offering `version`.
    void publish(const std::string& version, const std::string& program, const std::string& signer = "key",
                 const std::string& sign_flags = "", const std::string& url_prefix = "") {
        // The temporary stream is destroyed at the end of this statement, so the program is fully
        // on disk before gzip reads it.
        fs::path plain = m_root / "program";
        std::ofstream(plain, std::ios::binary) << program;
        // With -n the header holds no name or time, so the archive's first ten bytes are a
        // fixed-size header followed by compressed data.
        run("gzip -n -c '" + plain.string() + "' > '" + (m_root / "site" / "update.gz").string() + "'");
        // Signs the compressed archive, not the program, so this has to follow gzip. The signature
        // stays outside the served folder and reaches the updater through the feed alone.
        run("minisign -S " + sign_flags + " -s '" + (m_root / (signer + ".key")).string() + "' -m '" +
            (m_root / "site" / "update.gz").string() + "' -x '" + (m_root / "update.minisig").string() + "'");
        // The second platform's entry is there to be passed over; the entry under
        // current_platform_key() is the one that leads to the archive.
        nlohmann::json feed = {
            {"version", version},
            {"notes", "Better things"},
            {"pub_date", "2026-03-01T09:00:00Z"},
            {"platforms",
             {{"darwin-aarch64", {{"url", "https://unused.example/x"}, {"signature", "eA=="}}},
              {std::string(current_platform_key()),
               {{"url", m_base + url_prefix + "/update.gz"}, {"signature", base64_of(m_root / "update.minisig")}}}}}};
        std::ofstream(m_root / "site" / "latest.json") << feed.dump();
    }

    UpdaterOptions options_for(const std::string& feed_path) {
        UpdaterOptions options;
        options.settings.endpoints = {m_base + feed_path};
        options.settings.pubkey = base64_of(m_root / "key.pub");
        options.current_version = "1.0.5";
        options.installed_program = m_installed;
        return options;
    }

    // Returns null after recording a failure. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<Updater> updater() {
        auto made = Updater::create(options_for("/latest.json"));
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        return made.ok() ? std::move(made.value()) : nullptr;
    }

    // Checks, then downloads and installs; returns the outcome and records the channel's messages.
    Result<void> update(std::vector<Json>& messages) {
        auto plugin = updater();
        auto offer = plugin->check();
        // A failed check and an absent offer both end as errors here, so callers can tell an
        // installed update by ok() alone.
        if (!offer) return offer.error();
        if (offer.value().is_null()) return make_error("no update");
        return plugin->download_and_install(offer.value()["rid"].get<std::int64_t>(),
                                            [&](const Json& message) { messages.push_back(message); });
    }

    // The install folder must also still hold exactly one entry, so a temporary file left beside
    // the program counts as a failure.
    void expect_unchanged() {
        EXPECT_EQ(read_text(m_installed), "old program 1.0.5");
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "install"), fs::directory_iterator()), 1);
    }

    fs::path m_root;
    fs::path m_installed;
    std::string m_base;
    pid_t m_server = -1;
};

TEST_F(UpdaterTest, ANewerVersionInstallsAndProgressSumsToTheLength) {
    std::string program(300000, 'p');
    // 7919 leaves 15 when divided by 26, so the letters run a, p, e and so on through the whole
    // alphabet before repeating. A lost or misplaced block is then likely to show, unlike with one
    // repeated letter.
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>('a' + (i * 7919) % 26);
    publish("1.0.6", program);
    auto plugin = updater();
    auto offer = plugin->check();
    ASSERT_TRUE(offer.ok()) << offer.error().message;
    const Json& metadata = offer.value();
    EXPECT_EQ(metadata["available"], true);
    EXPECT_EQ(metadata["currentVersion"], "1.0.5");
    EXPECT_EQ(metadata["version"], "1.0.6");
    EXPECT_EQ(metadata["body"], "Better things");
    EXPECT_EQ(metadata["date"], "2026-03-01T09:00:00Z");
    EXPECT_EQ(metadata["rawJson"]["version"], "1.0.6");

    std::vector<Json> messages;
    auto done = plugin->download_and_install(metadata["rid"].get<std::int64_t>(),
                                             [&](const Json& message) { messages.push_back(message); });
    ASSERT_TRUE(done.ok()) << done.error().message;
    // The least possible sequence is Started, one Progress and Finished.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front()["event"], "Started");
    EXPECT_EQ(messages.back(), Json({{"event", "Finished"}}));
    std::uint64_t total = messages.front()["data"]["contentLength"].get<std::uint64_t>();
    std::uint64_t sum = 0;
    // Skips the first and last messages: with five messages it sums those at 1, 2 and 3.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress");
        sum += messages[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(sum, total);
    // Progress counts the bytes of the compressed archive, not the 300000 bytes of the program
    // inside it.
    EXPECT_EQ(total, fs::file_size(m_root / "site" / "update.gz"));
    EXPECT_EQ(read_text(m_installed), program);
    EXPECT_EQ(fs::status(m_installed).permissions() & fs::perms::all, fs::perms(0755));
    // An installed offer is spent, so its rid cannot be used a second time.
    EXPECT_FALSE(plugin->download_and_install(metadata["rid"].get<std::int64_t>(), [](const Json&) {}).ok());
}

TEST_F(UpdaterTest, TheLegacySignatureFormVerifiesToo) {
    // The -l flag makes minisign sign in its legacy format; everything else takes the same path as
    // a normal update.
    publish("2.0.0", "legacy-signed program", "key", "-l");
    std::vector<Json> messages;
    auto done = update(messages);
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_EQ(read_text(m_installed), "legacy-signed program");
}

TEST_F(UpdaterTest, AFeedOfferingTheSameOrAnOlderVersionYieldsNoUpdate) {
    // A release candidate ranks below its release, and build metadata such as +rebuild does not
    // raise a version. All of these are properly signed, so the version alone decides, and the
    // answer is null rather than an error.
    for (const char* version : {"1.0.5", "1.0.4", "1.0.5-rc.1", "0.9.9", "1.0.5+rebuild"}) {
        publish(version, "x");
        auto offer = updater()->check();
        ASSERT_TRUE(offer.ok()) << offer.error().message;
        EXPECT_TRUE(offer.value().is_null()) << version;
    }
}

TEST_F(UpdaterTest, BadDownloadsAreRefusedAndNothingIsReplaced) {
    // The cases share one fixture and one installed program. Each prepare step publishes afresh,
    // so damage from one case does not carry over, and the fault text shows that the refusal came
    // for the intended reason.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* fault;
    } cases[] = {
        {"tampered archive",
         [&] {
             publish("1.0.6", "genuine program");
             // Opening for both reading and writing keeps the existing bytes. The write then
             // replaces one byte at offset 12, just past the ten-byte gzip header, leaving the
             // length unchanged.
             std::fstream archive(m_root / "site" / "update.gz", std::ios::in | std::ios::out | std::ios::binary);
             archive.seekp(12);
             archive.put('\x5a');
         },
         "signature does not match"},
        {"signature from another key", [&] { publish("1.0.6", "genuine program", "other"); }, "another key"},
        {"truncated download", [&] { publish("1.0.6", std::string(200000, 'z'), "key", "", "/truncated"); },
         "ended after"},
    };
    for (const auto& c : cases) {
        c.prepare();
        std::vector<Json> messages;
        auto done = update(messages);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_NE(done.error().message.find(c.fault), std::string::npos) << c.name << ": " << done.error().message;
        expect_unchanged();
    }
}

TEST_F(UpdaterTest, AnUnreachableFeedIsAClearError) {
    // Creation succeeds although nothing is published at this path; the missing feed comes to
    // light in check().
    auto plugin = Updater::create(options_for("/missing.json"));
    ASSERT_TRUE(plugin.ok());
    auto offer = plugin.value()->check();
    ASSERT_FALSE(offer.ok());
    EXPECT_NE(offer.error().message.find("Failed to check for updates"), std::string::npos);
}

}  // namespace
}  // namespace ostrelle::plugins
