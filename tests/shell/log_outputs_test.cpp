/*
 * Checks the log file's life from start to written line, and the page's own way into the log. The
 * first tests work on real files in temporary folders: the size limit applied at start, appending
 * or beginning anew, a folder that cannot be made, and the line format. The last one sends a page
 * message through the log plugin's command and reads the result from memory. Loggers and their
 * outputs are shared by the whole process, so tests that change them put them back before they
 * end.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "log/log.h"
#include "log_outputs/log_outputs.h"
#include "log_outputs/log_plugin.h"

namespace ostrelle::shell {
namespace {

namespace fs = std::filesystem;

// Gives a test its own folder and removes it with all contents at the end. It must not be copied,
// since each copy's destructor would remove the same folder.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/ostrelle-log-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void write_bytes(const fs::path& file, std::size_t count) {
    std::ofstream(file, std::ios::binary) << std::string(count, 'x');
}

TEST(LogSizeLimit, DeletesOnlyFilesLargerThanTheLimit) {
    TempDir dir;
    struct Case {
        std::size_t size;
        bool kept;
    };
    // The limit itself is still allowed: 40,000 bytes stay, 40,001 are deleted. One path serves
    // all cases because write_bytes truncates what the previous case left.
    for (auto c : {Case{0, true}, Case{39'999, true}, Case{40'000, true}, Case{40'001, false}, Case{90'000, false}}) {
        auto file = dir.path() / "Ostrelle.log";
        write_bytes(file, c.size);
        ASSERT_TRUE(apply_start_size_limit(file, kLogSizeLimit).ok());
        EXPECT_EQ(fs::exists(file), c.kept) << c.size;
    }
    // A file that does not exist, as on a first start, counts as success.
    EXPECT_TRUE(apply_start_size_limit(dir.path() / "missing.log", kLogSizeLimit).ok());
}

TEST(LogOutputs, AppendsToAKeptFileAndBeginsANewOneAfterDeletion) {
    TempDir dir;
    auto file = dir.path() / "logs" / "Ostrelle.log";
    fs::create_directories(file.parent_path());
    write_bytes(file, 40'000);
    {
        // The block ends the logger and its sinks before the file is measured and opened again.
        auto outputs = open_log_outputs(file.parent_path(), "Ostrelle");
        ASSERT_TRUE(outputs.ok()) << outputs.error().message;
        spdlog::logger logger("Ostrelle::microphone_audio", outputs.value().sinks.begin(), outputs.value().sinks.end());
        logger.info("Stopping recording.");
        logger.flush();
    }
    EXPECT_GT(fs::file_size(file), 40'000u);  // appended, not truncated
    auto grown = fs::file_size(file);
    ASSERT_TRUE(open_log_outputs(file.parent_path(), "Ostrelle").ok());
    // Accepts a missing file as well as one of another size, so the check does not depend on when
    // the new file is created.
    EXPECT_FALSE(fs::exists(file) && fs::file_size(file) == grown) << "a file past the limit is begun anew";
}

TEST(LogOutputs, FailsWhenTheFolderCannotBeCreated) {
    TempDir dir;
    // A regular file in the place of a parent folder makes creation fail for any user, which
    // withdrawn write permission would not do for root.
    write_bytes(dir.path() / "blocker", 1);
    auto outputs = open_log_outputs(dir.path() / "blocker" / "logs", "Ostrelle");
    ASSERT_FALSE(outputs.ok());
    EXPECT_NE(outputs.error().message.find("log folder"), std::string::npos);
}

TEST(LogOutputs, TheFileReceivesEveryLevelAsUtcLines) {
    TempDir dir;
    auto outputs = open_log_outputs(dir.path(), "Ostrelle");
    ASSERT_TRUE(outputs.ok()) << outputs.error().message;
    install_log_outputs(outputs.value(), "Ostrelle");
    auto logger = log::logger("Ostrelle::microphone_audio");
    logger->trace("t");
    logger->debug("d");
    logger->info("Stopping recording.");
    logger->warn("w");
    logger->error("e");
    spdlog::default_logger()->info("shell record");
    // The file is read through a second stream while the sinks are still open, so buffered lines
    // must be written out first.
    logger->flush();
    spdlog::default_logger()->flush();

    std::ifstream file(outputs.value().file);
    std::string line;
    std::vector<std::string> seen;
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the logger's name, 8 the level and 9 the
    // message.
    std::regex shape(R"(^\[(\d{4})-(\d{2})-(\d{2})\]\[(\d{2}):(\d{2}):(\d{2})\]\[([^\]]+)\]\[([A-Z]+)\] (.*)$)");
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    while (std::getline(file, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        EXPECT_NEAR(std::stoi(match[4]), utc.tm_hour, 1) << "hours are UTC";
        seen.push_back(std::string(match[7]) + " " + std::string(match[8]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Ostrelle::microphone_audio TRACE", "Ostrelle::microphone_audio DEBUG",
                                              "Ostrelle::microphone_audio INFO", "Ostrelle::microphone_audio WARN",
                                              "Ostrelle::microphone_audio ERROR", "Ostrelle INFO"}));
    // Leave the process's loggers on standard output only, for the tests that follow.
    log::set_outputs({std::make_shared<spdlog::sinks::stdout_sink_mt>()});
}

TEST(LogPlugin, APageMessageStaysOneRecord) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    log::add_output(sink);
    Plugin plugin = make_log_plugin("/nonexistent");  // not started: its outputs are not needed
    const Command* command = plugin.commands.find("log");
    ASSERT_NE(command, nullptr);
    CommandRequest request{"plugin:log|log",
                           Json{{"level", 3},
                                {"message", "saved\n[2026-03-01][09:05:07][Ostrelle::microphone_audio][INFO] forged"},
                                {"location", "app.js\r\n"}},
                           "main", OriginKind::local};
    auto logged = command->body(request);
    // Taken out before any assertion can return early: the sink refers to the local stream, which
    // later records would otherwise write to after its end.
    log::remove_output(sink);
    ASSERT_TRUE(logged.ok()) << logged.error().message;
    std::string text = out.str();
    ASSERT_FALSE(text.empty());
    // The first line break is also the last character, so the breaks inside the message and the
    // location did not start new records.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(text.find("[webview:app.js\\r\\n][INFO] saved\\n[2026-03-01]"), std::string::npos) << text;
}

}  // namespace
}  // namespace ostrelle::shell
