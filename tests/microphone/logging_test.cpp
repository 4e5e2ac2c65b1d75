// The logging module's line format and its single place for outputs.
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "log/log.h"

namespace ostrelle {
namespace {

// Builds the start of a log line from the current UTC time, "[year-month-day][hour:". It stops at
// the hour so that minutes passing during the test do not matter.
std::string utc_date_hour() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "[%Y-%m-%d][%H:", &utc);
    return text;
}

TEST(Logging, LinesCarryUtcTimeTargetAndUpperCaseLevel) {
    // A zone far from UTC shows whether the time is local or not.
    setenv("TZ", "UTC-14", 1);
    tzset();
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    log::add_output(sink);
    // Taken before and after the logging calls, so that a run across the turn of an hour still
    // finds one matching prefix.
    auto before = utc_date_hour();
    auto logger = log::logger("Ostrelle::microphone_audio");
    logger->info("Stopping recording");
    logger->warn("No active stream found to stop");
    logger->error("e");
    logger->debug("d");
    logger->trace("t");
    log::logger("Other::target")->info("x");
    auto after = utc_date_hour();
    // The sink writes to the local stream, so it has to be detached before that stream goes out of
    // scope.
    log::remove_output(sink);

    // The three groups capture target, level and message. Date and time are matched by shape here,
    // and their zone is checked through the prefixes.
    std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([^\]]+)\]\[([A-Z]+)\] (.*))");
    std::istringstream lines(out.str());
    std::vector<std::string> seen;
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        // regex_match needs the whole line to fit, so extra text at either end fails. The
        // assertion also protects the groups read below.
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        EXPECT_TRUE(text.starts_with(before) || text.starts_with(after)) << text << " is not UTC";
        seen.push_back(match[1].str() + " " + match[2].str() + " " + match[3].str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Ostrelle::microphone_audio INFO Stopping recording",
                        "Ostrelle::microphone_audio WARN No active stream found to stop",
                        "Ostrelle::microphone_audio ERROR e",
                        "Ostrelle::microphone_audio DEBUG d",
                        "Ostrelle::microphone_audio TRACE t",
                        "Other::target INFO x",
                    }));
    // Asking twice for the same name must return the same logger, not a second one.
    EXPECT_EQ(log::logger("Other::target"), log::logger("Other::target"));
}

TEST(Logging, SetOutputsRedirectsLoggersMadeEarlier) {
    // Created before either output is set, so both messages go through a logger that has to pick
    // up later changes.
    auto logger = log::logger("Ostrelle::early");
    std::ostringstream first, second;
    log::set_outputs({std::make_shared<spdlog::sinks::ostream_sink_mt>(first)});
    logger->info("one");
    // Replaces the list rather than adding to it: "two" must be missing from the first stream.
    log::set_outputs({std::make_shared<spdlog::sinks::ostream_sink_mt>(second)});
    logger->info("two");
    EXPECT_NE(first.str().find("[Ostrelle::early][INFO] one"), std::string::npos) << first.str();
    EXPECT_EQ(first.str().find("two"), std::string::npos);
    EXPECT_NE(second.str().find("[Ostrelle::early][INFO] two"), std::string::npos) << second.str();
    // Drops the sinks that refer to the local streams before those are destroyed.
    log::set_outputs({});
}

}  // namespace
}  // namespace ostrelle
