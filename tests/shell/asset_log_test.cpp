/*
 * Checks that text taken from a request cannot break the line structure of the log. One test feeds
 * the escaping function directly; the other sends a request with an encoded line break through the
 * asset server and reads the log back through a temporary in-memory output. That output is
 * attached when the guard object is built and detached when it is destroyed.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "log/log.h"
#include "program.h"
#include "shell_fixture_assets.h"

namespace ostrelle {
namespace {

TEST(EscapeControlCharacters, WritesControlsAsEscapesAndKeepsTheRest) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // The explicit length 7 keeps the bytes after the embedded null, which a plain literal would
    // cut off. Backslashes are doubled so that a typed backslash and n stay distinct from an
    // escaped line break.
    for (auto c : {Case{"plain/path.js", "plain/path.js"}, Case{"a\nb", "a\\nb"}, Case{"a\r\nb", "a\\r\\nb"},
                   Case{"tab\there", "tab\\there"}, Case{"\x1b[31mred", "\\x1b[31mred"},
                   Case{std::string_view("nul\0end", 7), "nul\\x00end"}, Case{"del\x7f", "del\\x7f"},
                   Case{"back\\slash", "back\\\\slash"}, Case{"caf\xc3\xa9", "caf\xc3\xa9"}}) {
        EXPECT_EQ(log::escape_control_characters(c.in), c.out) << c.in;
    }
}

// A captured log output for the duration of one test.
class CapturedLog {
public:
    // The sink keeps a reference to m_out, so m_out must be declared first and outlive it. Passing
    // true flushes after each record.
    CapturedLog() : m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out, true)) { log::add_output(m_sink); }
    ~CapturedLog() { log::remove_output(m_sink); }
    std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    spdlog::sink_ptr m_sink;
};

TEST(ServeFrom, AnEncodedLineBreakInTheRequestCannotForgeALogRecord) {
    CapturedLog log;
    auto serve = serve_from(shell_fixture_assets());
    auto answer =
        serve("/missing%0A[2026-03-01][09:05:07][Ostrelle::microphone_audio][INFO] forged", "app://localhost");
    EXPECT_EQ(answer.status, 200);  // the start page answers every unknown path
    auto text = log.text();
    std::size_t lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        ++lines;
        // A raw line break would leave the forged tail on a line of its own, without this prefix.
        EXPECT_NE(line.find("][ostrelle_shell::assets][DEBUG] Asset `missing\\n[2026"), std::string::npos) << line;
        EXPECT_FALSE(line.starts_with("[2026-03-01][09:05:07][Ostrelle::microphone_audio]")) << line;
    }
    EXPECT_EQ(lines, 3u) << text;  // one per fallback tried: ".html", "/index.html", "index.html"
}

}  // namespace
}  // namespace ostrelle
