// The generator's answers for the note editor: continuations and the assistant's proposals.
#include <gtest/gtest.h>

#include "ai_service.h"
#include "assistant.h"
#include "codec.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

json entry_with(const json& blocks) { return {{"content", json{{"type", "doc"}, {"content", blocks}}.dump()}}; }

json paragraph(const std::string& id, const std::string& text) {
    return {{"type", "paragraph"}, {"attrs", {{"nodeId", id}}}, {"content", {{{"type", "text"}, {"text", text}}}}};
}

TEST(Assistant, ReadsTheNotesTextBlocksWithTheirIdsInOrder) {
    const json list = {
        {"type", "bulletList"},
        {"content", {{{"type", "listItem"}, {"attrs", {{"nodeId", "item"}}}, {"content", {paragraph("p2", "b")}}}}}};
    const auto nodes =
        note_nodes(entry_with({paragraph("p1", "a"), paragraph("", "no id"), list, paragraph("p3", " ")}));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].id, "p1");
    EXPECT_EQ(nodes[1].id, "p2");
    EXPECT_TRUE(note_nodes(json{{"content", "not json"}}).empty());
}

TEST(Assistant, RewriteRequestsEndWithOneProposalPerChangedParagraph) {
    const std::vector<NoteNode> nodes{{"a\"1", "i think <b>it</b> works"}, {"n2", "Already fine."}};
    const std::string reply = assistant_reply("Please fix the grammar of this note.\n\n", nodes);
    EXPECT_NE(reply.find("<note><nodeId originalId=\"a&quot;1\">I think &lt;b&gt;it&lt;/b&gt; works.</nodeId></note>"),
              std::string::npos)
        << reply;
    EXPECT_EQ(reply.find("n2"), std::string::npos) << "an unchanged paragraph gets no proposal";
    EXPECT_NE(assistant_reply("Please improve the writing of this note", {{"x", "it is really very good"}})
                  .find(">It is good.</nodeId>"),
              std::string::npos);
    EXPECT_NE(assistant_reply("Please fix the grammar", {{"it's", "it's fine"}})
                  .find("<nodeId originalId=\"it&apos;s\">It&apos;s fine.</nodeId>"),
              std::string::npos)
        << "an apostrophe is escaped like every other special character";
    const std::string other = assistant_reply("Summarize my plan for the week", nodes);
    EXPECT_EQ(other.find("<note>"), std::string::npos);
    EXPECT_NE(other.find("- Already fine."), std::string::npos);
    EXPECT_EQ(other.find("plan for the week"), std::string::npos) << "the question is not repeated: " << other;
    EXPECT_EQ(other.find("You asked"), std::string::npos) << other;
}

TEST(Assistant, ContinuationsFitTheClientsCleanUp) {
    struct Case {
        const char* line;
        const char* starts_with;
    };
    for (const Case& c : {Case{"We plan the launch", ", "}, Case{"We plan the launch ", ""}, Case{"   ", ""}}) {
        const std::string continuation = suggest_continuation(c.line);
        EXPECT_EQ(continuation.rfind(c.starts_with, 0), 0u) << c.line << " -> " << continuation;
    }
    // A finished sentence or an empty line offers nothing: no sentence the user did not begin.
    for (const char* line : {"", "Done.", "Is it done?", "Done!", "Done. "}) {
        EXPECT_EQ(suggest_continuation(line), "") << line;
    }
    EXPECT_EQ(suggest_continuation("We plan the launch"), suggest_continuation("We plan the launch"))
        << "deterministic";
    const json body = {{"prompt", "Title textWe plan"},
                       {"options", {{"context", {{"content", {{"currentLine", "We plan"}}}}}}}};
    EXPECT_EQ(suggestion_line(body), "We plan");
    EXPECT_EQ(suggestion_line(json{{"prompt", "abc"}}), "abc");
}

TEST(XmlText, EscapesSpecialCharactersAndKeepsOnlyWholeCharacters) {
    EXPECT_EQ(xml_escape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
    EXPECT_EQ(xml_escape("tab\tline\nbell\x07null" + std::string(1, '\0') + "end"), "tab\tline\nbellnullend")
        << "controls XML cannot carry are dropped";
    EXPECT_EQ(xml_escape("caf\xC3\xA9 \xF0\x9F\x8C\x8A"), "caf\xC3\xA9 \xF0\x9F\x8C\x8A") << "UTF-8 passes through";
    struct Case {
        std::string_view text;
        std::size_t max_bytes;
        std::string_view prefix;
    } cases[] = {
        {"short", 60, "short"},
        {"abcd", 4, "abcd"},
        {"ab\xC3\xA9", 3, "ab"},        // the cut would split a two-byte character
        {"a\xF0\x9F\x8C\x8A", 4, "a"},  // or a four-byte one
        {"a\xF0\x9F\x8C\x8A", 5, "a\xF0\x9F\x8C\x8A"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xE2\x82\xAC", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
}

}  // namespace
}  // namespace ostrelle::service
