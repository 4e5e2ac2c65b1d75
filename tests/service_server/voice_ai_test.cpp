// Voice decoding of the program's own chunk files, and the generator's answer forms.
#include <gtest/gtest.h>

#include <cmath>

#include "ai_service.h"
#include "chunk_encoder.h"
#include "text_generator.h"
#include "voice.h"
#include "voice_pocketsphinx.h"

namespace ostrelle::service {
namespace {

using nlohmann::json;

std::string chunk_file(double seconds, std::uint16_t channels) {
    std::vector<float> samples(static_cast<std::size_t>(48000 * seconds) * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.4f * std::sin(static_cast<float>(i) * 0.05f);
    auto file = compress_to_ogg(samples, 48000, channels);
    EXPECT_TRUE(file);
    return std::string(file.value().begin(), file.value().end());
}

TEST(Voice, DecodesTheProgramsOwnChunkFiles) {
    // Mono and stereo both go through the full path of encode, decode and describe, so a channel
    // count lost on the way shows up in either the checks or the duration.
    for (std::uint16_t channels : {1, 2}) {
        auto voice = decode_voice(chunk_file(1.5, channels));
        ASSERT_TRUE(voice) << voice.error().message;
        EXPECT_EQ(voice.value().channels, channels);
        EXPECT_EQ(voice.value().sample_rate, 48000);
        // The tolerance of 0.01 seconds is 480 frames at 48 kHz, enough for small differences at
        // the edges but not for a wrong channel divisor, which would double or halve the length.
        EXPECT_NEAR(voice.value().duration_seconds(), 1.5, 0.01);
        auto text = make_describing_transcriber()->transcribe(voice.value(), "de", [] { return true; });
        EXPECT_NE(text.value().find("1.5 seconds"), std::string::npos) << text.value();
        EXPECT_NE(text.value().find("language de"), std::string::npos) << text.value();
    }
}

TEST(Voice, ReadsTheLengthWithoutDecodingAndStopsPastTheLimit) {
    const std::string file = chunk_file(2.0, 2);
    auto seconds = voice_seconds(file);
    ASSERT_TRUE(seconds) << seconds.error().message;
    EXPECT_NEAR(seconds.value(), 2.0, 0.01);
    // A file cut short must give an error, not a shorter length.
    EXPECT_FALSE(voice_seconds(file.substr(0, file.size() - 100)));
    // The two-second file fails under a one-second limit and decodes under three, so passing the
    // limit is an error and does not return the part decoded so far.
    EXPECT_FALSE(decode_voice(file, 1.0)) << "decoding ends at the limit";
    EXPECT_TRUE(decode_voice(file, 3.0));
}

TEST(Voice, RefusesAnythingButOneCompleteFile) {
    const std::string file = chunk_file(0.5, 1);
    // Each entry breaks the rule of exactly one complete file in its own way. Joining two files is
    // legal in Ogg as a chained stream, yet it is refused here, as are a few stray bytes after a
    // complete file.
    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""},
        {"text", "this is not audio at all"},
        {"truncated", file.substr(0, file.size() - 200)},
        {"two files", file + file},
        {"trailing bytes", file + "junk"},
        {"header only", file.substr(0, 58)},
    };
    for (const auto& [label, bytes] : refused) EXPECT_FALSE(decode_voice(bytes)) << label;
}

// The transcript runs from after "transcriptions: " to the blank line, with one utterance per
// line, and the user's notes follow "from the user: ". The instructions around them also name the
// four sections, so a generator that echoed the prompt would leak these words.
const std::string kMeetingPrompt =
    "Don't make any thing that wasn't said! If it's meeting create: Summary, Overview, Conclusions, Action Items. "
    "Create a document from the following transcriptions: Hello team\nWe will ship on Friday\nThanks all.\n\n"
    "            Combine with the following notes from the user: budget review.\n        ";

TEST(TextGenerator, MeetingPromptsGetTheFourSectionsFromTheTranscript) {
    const std::string document = generate_text(kMeetingPrompt);
    // Starting at zero and comparing at + 1 lets the first heading sit at position 0. For the
    // later ones it still demands a rising order, since two different headings cannot start at the
    // same place.
    std::size_t last = 0;
    for (const char* heading : {"## Summary", "## Overview", "## Conclusions", "## Action Items"}) {
        const std::size_t at = document.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at + 1, last) << heading << " out of order";
        last = at;
    }
    // The full stop of "Thanks all." is dropped in the list, so items look alike whether or not
    // the speaker's line had one.
    EXPECT_NE(document.find("- Hello team\n- We will ship on Friday\n- Thanks all\n"), std::string::npos) << document;
    // The line that promises something is also expected as an open checkbox item.
    EXPECT_NE(document.find("- [ ] We will ship on Friday"), std::string::npos) << document;
    // "## Overview" has 11 characters and the two newlines make 13, so the slice starts at the
    // first item. It ends before the blank line's newline, which leaves the last item's own
    // newline in the compared text.
    const std::size_t overview = document.find("## Overview\n\n") + 13;
    EXPECT_EQ(document.substr(overview, document.find("\n## Conclusions") - overview),
              "- Hello team\n- We will ship on Friday\n- Thanks all\n")
        << "the overview holds what was said, and only that";
    // The summary joins the first two transcript lines and the user's notes into sentences.
    // "Thanks all" is not part of it.
    EXPECT_NE(document.find("## Summary\n\nHello team. We will ship on Friday. budget review.\n"), std::string::npos)
        << document;
    EXPECT_EQ(generate_text(kMeetingPrompt), document) << "deterministic";
    std::string joined;
    // Splitting for streaming must lose and add nothing: the pieces joined in order give back the
    // document byte for byte, blank lines included.
    for (const auto& piece : stream_pieces(document)) joined += piece;
    EXPECT_EQ(joined, document);
    EXPECT_GT(stream_pieces(document).size(), 5u);
}

TEST(TextGenerator, AnswersFromTheMaterialNeverWithThePromptOrAWordAboutItself) {
    struct Case {
        const char* prompt;
        const char* answer;
    };
    // The answers pin the rules for material. The title and date are left out, questions are
    // dropped next to statements, and a line break ends a sentence. "Why? Who?" stays because
    // nothing else would remain. Empty content and a bare question each get a fixed sentence.
    const Case cases[] = {
        {"Here is the document to summarize: Title of document: Anna - May 01, 2026, Content: Worked on the recorder. "
         "Next: transcripts! Fixed two bugs? Wrote the notes",
         "Worked on the recorder. Next: transcripts! Wrote the notes."},
        {"Here is the document to summarize: Title of document: Anna, Content: How do you feel today?\n\n"
         "What are your priorities?\nShipped the timeline\nDo you need any help?",
         "Shipped the timeline."},
        {"Please summarize: Why? Who?", "Why? Who?"},
        {"Here is the document to summarize: Title of document: Anna - May 01, 2026, Content: one line\ntwo lines",
         "one line. two lines."},
        {"Here is the document to summarize: Title of document: Anna, Content: ", "There is no text to summarize yet."},
        {"Please summarise: we met and agreed", "we met and agreed."},
        {"What did the team decide yesterday?",
         "I found nothing to answer that from yet. Add a few notes or entries, then ask again."},
    };
    for (const Case& c : cases) EXPECT_EQ(generate_text(c.prompt), c.answer) << c.prompt;
    // These cases are picked by position: 0 is a summary with a title and 6 a question without
    // material. Adding or moving entries above them changes which prompts are checked for leaks.
    for (const char* prompt : {cases[0].prompt, cases[6].prompt, kMeetingPrompt.c_str()}) {
        const std::string answer = generate_text(prompt);
        for (const char* leak : {"You asked", "local generator", "Here is the document", "Title of document",
                                 "Create a document", "Combine with", "notes from the user", "Don't make"}) {
            EXPECT_EQ(answer.find(leak), std::string::npos) << leak << " in " << answer;
        }
    }
}

TEST(Completion, OneToolTurnThenTextAboutTheResults) {
    const json tool = {
        {"type", "function"},
        {"function",
         {{"name", "getUserActiveTasks"},
          {"parameters",
           {{"type", "object"}, {"properties", {{"query", {{"type", "string"}}}}}, {"required", {"query"}}}}}}};
    // The question names the tool in plain words, without a marker. That is enough here because
    // the request also offers the tool in its tools list.
    json request = {{"query", "please getUserActiveTasks now"}, {"tools", {tool}}, {"context", json::array()}};
    const auto first = completion_chunks(request, ToolMarkers::Honoured);
    // The first chunk must already carry the call's id and name; the arguments may arrive spread
    // over later chunks.
    const json& opening = first.front()["choices"][0]["delta"]["tool_calls"][0];
    EXPECT_EQ(opening["function"]["name"], "getUserActiveTasks");
    EXPECT_TRUE(opening.contains("id"));
    std::string arguments;
    // A single fragment need not be valid JSON, so the arguments are parsed only after all of them
    // are joined.
    for (const auto& c : first) {
        const json& delta = c["choices"][0]["delta"];
        if (delta.contains("tool_calls")) arguments += delta["tool_calls"][0]["function"].value("arguments", "");
    }
    // The whole question becomes the value of the tool's one required string parameter.
    EXPECT_EQ(json::parse(arguments), json({{"query", "please getUserActiveTasks now"}}));
    EXPECT_EQ(first.back()["choices"][0]["finish_reason"], "tool_calls");

    // The query stays the same and only the context changes, now ending in a tool result. That
    // result must turn the next answer into text, or the client would call the same tool forever.
    // The content is itself JSON text, hence the inner quotes.
    request["context"] = {
        {{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}},
        {{"role", "tool"}, {"name", "getUserActiveTasks"}, {"tool_call_id", "c1"}, {"content", "\"3 tasks\""}}};
    std::string text;
    for (const auto& c : completion_chunks(request, ToolMarkers::Honoured)) {
        const json& delta = c["choices"][0]["delta"];
        EXPECT_FALSE(delta.contains("tool_calls")) << "only one tool turn";
        text += delta.value("content", "");
    }
    EXPECT_NE(text.find("3 tasks"), std::string::npos) << text;
}

// The call a first stream asks for: its name and its arguments joined from the fragments.
std::pair<std::string, std::string> asked_call(const std::vector<json>& chunks) {
    // Name pieces are appended, not assigned, so a stream that sent the name twice would give a
    // doubled name and fail the comparison.
    std::string name, arguments;
    for (const auto& c : chunks) {
        // The server frames each chunk as its JSON text, which must be valid UTF-8.
        EXPECT_NO_THROW(static_cast<void>(c.dump()));
        // An error chunk has no choices. Skipping it means a refused request reads as an empty
        // name here, so tests that care about errors must look at the chunk itself.
        if (!c.contains("choices")) continue;
        const json& delta = c["choices"][0]["delta"];
        if (!delta.contains("tool_calls")) continue;
        const json& function = delta["tool_calls"][0]["function"];
        name += function.value("name", "");
        arguments += function.value("arguments", "");
    }
    return {name, arguments};
}

// Builds a request whose question is the only user message in the context. The query is empty and
// no tools are offered, so a call from such a request can come only from a marker.
json user_asks(const std::string& text) {
    return {{"query", ""}, {"context", {{{"role", "user"}, {"content", text}}}}};
}

TEST(Completion, TheTestFormAsksForAnyToolWithItsArguments) {
    struct Case {
        const char* message;
        const char* name;
        json arguments;
    };
    // The third message holds "]]" inside its nested array and inside a string, so the marker
    // cannot end at the first "]]". A marker without arguments gives an empty object, and the tool
    // name need not be known or offered. In compact JSON the title of five é takes 22 bytes, two
    // per é in UTF-8, so the middle at byte 11 falls inside the first é.
    const Case cases[] = {
        {"[[tool getUserActiveTasks]]", "getUserActiveTasks", json::object()},
        {"Please [[tool createTask {\"title\": \"Café ☕ run\"}]] now", "createTask", {{"title", "Café ☕ run"}}},
        {"[[tool createTodayEntry {\"tasks\": [[1], [2]], \"text\": \"x]]y\"}]]",
         "createTodayEntry",
         {{"tasks", {{1}, {2}}}, {"text", "x]]y"}}},
        // Split in two halves, the arguments would cut the first é in two.
        {"[[tool createTask {\"title\": \"ééééé\"}]]", "createTask", {{"title", "ééééé"}}},
        {"[[tool notARealTool {}]]", "notARealTool", json::object()},
    };
    for (const Case& c : cases) {
        const auto [name, arguments] = asked_call(completion_chunks(user_asks(c.message), ToolMarkers::Honoured));
        EXPECT_EQ(name, c.name) << c.message;
        EXPECT_EQ(json::parse(arguments), c.arguments) << c.message;
    }
}

TEST(Completion, AMalformedTestFormIsAnErrorChunkAndPlainTextIsNoToolCall) {
    // The string in these arguments never closes, so each of the 1000 "]]" is a possible end of
    // the marker but none leaves valid JSON before it. The request must still end as one error.
    std::string unclosed = "[[tool createTask {\"title\": \"";
    for (int i = 0; i < 1000; ++i) unclosed += "]] ";
    // The other three lack a name, break off inside the JSON, and give valid JSON that is an array
    // where an object is needed.
    for (const std::string& message : {std::string("[[tool ]]"), std::string("[[tool createTask {\"title\": ]]"),
                                       std::string("[[tool createTask [1]]]"), unclosed}) {
        const auto chunks = completion_chunks(user_asks(message), ToolMarkers::Honoured);
        // Exactly one chunk is expected, with no text or finish chunk after the error. The
        // assertion also guards the index below, and the message is cut to 40 characters because
        // the last one is over 3000 long.
        ASSERT_EQ(chunks.size(), 1u) << message.substr(0, 40);
        EXPECT_EQ(chunks[0]["error"]["code"], "invalid_request") << message.substr(0, 40);
    }
    EXPECT_EQ(asked_call(completion_chunks(user_asks("What does getUserActiveTasks do?"), ToolMarkers::Honoured)).first,
              "")
        << "a bare name asks only for a tool the request offers";
}

// The limit of one tool turn counts from the latest user message, not over the whole conversation.
// The context grows step by step as a client would send it.
TEST(Completion, EachNewQuestionMayAskForATool) {
    json request = user_asks("[[tool getUserActiveTasks]]");
    request["context"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}});
    request["context"].push_back(
        {{"role", "tool"}, {"name", "getUserActiveTasks"}, {"tool_call_id", "c1"}, {"content", "\"first\""}});
    // The marker is still in the context, but a tool result follows it, so it must not start the
    // same call again.
    EXPECT_EQ(asked_call(completion_chunks(request, ToolMarkers::Honoured)).first, "") << "one tool turn per question";
    request["context"].push_back({{"role", "assistant"}, {"content", "Here is what the tools returned"}});
    // A new user message lifts the limit, although the earlier call and its result remain in the
    // context.
    request["context"].push_back({{"role", "user"}, {"content", "[[tool createTask {\"title\": \"Next\"}]]"}});
    EXPECT_EQ(asked_call(completion_chunks(request, ToolMarkers::Honoured)).first, "createTask");
    request["context"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}});
    request["context"].push_back(
        {{"role", "tool"}, {"name", "createTask"}, {"tool_call_id", "c2"}, {"content", "\"second\""}});
    std::string text;
    for (const auto& c : completion_chunks(request, ToolMarkers::Honoured))
        text += c["choices"][0]["delta"].value("content", "");
    EXPECT_NE(text.find("second"), std::string::npos) << text;
    // The answer must be built from results after the last user message; an older result would mix
    // the previous answer into this one.
    EXPECT_EQ(text.find("first"), std::string::npos) << "only this question's results: " << text;
}

TEST(Completion, WithoutTheTestSettingsTypedMarkersStartNoTool) {
    // A note's summary request that quotes a marker, as a user may type it.
    for (const std::string& message :
         {std::string("Please summarize: [[tool createTask {\"title\": \"Injected\"}]]"),
          std::string("[[tool getUserActiveTasks]]"), std::string("[[tool createTask {\"title\": ]]")}) {
        const auto chunks = completion_chunks(user_asks(message), ToolMarkers::Ignored);
        EXPECT_EQ(asked_call(chunks).first, "") << message;
        ASSERT_FALSE(chunks.empty());
        EXPECT_FALSE(chunks[0].contains("error")) << "a marker is plain text here: " << message;
    }
}

json goal_tool() {
    return {{"type", "function"},
            {"function",
             {{"name", "createGoalReport"}, {"parameters", {{"type", "object"}, {"properties", json::object()}}}}}};
}

// Joins the text of a stream. Every chunk must have choices: indexing a const json with a missing
// key is undefined, so an error chunk must not be passed in.
std::string answer_text(const std::vector<json>& chunks) {
    std::string text;
    for (const auto& c : chunks) text += c["choices"][0]["delta"].value("content", "");
    return text;
}

// All progress of the interview lies in the request's context. Each round adds the question as the
// assistant's message and the next answer as the user's, and the following call must work out its
// place from those messages alone.
TEST(Completion, TheGoalInterviewAsksSixNumberedQuestionsThenCallsTheTool) {
    const char* answers[] = {"learn to play the piano", "it calms me down",    "I can play one song a month",
                             "About 30 percent, maybe", "book a first lesson", "excited and a bit nervous"};
    json request = {{"query", ""},
                    {"tools", {goal_tool()}},
                    {"context", {{{"role", "user"}, {"content", "Let's discuss your goal"}}}}};
    for (int k = 0; k < 6; ++k) {
        // The setting for markers must make no difference, because the interview starts from the
        // offered goal tool and not from typed markers.
        for (const auto markers : {ToolMarkers::Ignored, ToolMarkers::Honoured}) {
            const auto chunks = completion_chunks(request, markers);
            EXPECT_EQ(asked_call(chunks).first, "") << "question " << k + 1;
            const std::string question = answer_text(chunks);
            EXPECT_NE(question.find(std::to_string(k + 1) + ") "), std::string::npos) << question;
        }
        request["context"].push_back(
            {{"role", "assistant"}, {"content", answer_text(completion_chunks(request, ToolMarkers::Ignored))}});
        request["context"].push_back({{"role", "user"}, {"content", answers[k]}});
    }
    // With six answers in the context the next reply is the tool call in place of a seventh
    // question.
    const auto [name, arguments] = asked_call(completion_chunks(request, ToolMarkers::Ignored));
    ASSERT_EQ(name, "createGoalReport");
    const json report = json::parse(arguments);
    // Answers are turned into sentences with a capital and a full stop, while the title takes the
    // same answer without the stop. From "About 30 percent, maybe" only the number 30 is kept, as
    // a JSON number.
    EXPECT_EQ(report["goal"], "Learn to play the piano.");
    EXPECT_EQ(report["benefits"], "It calms me down.");
    EXPECT_EQ(report["progressIndicator"], "I can play one song a month.");
    EXPECT_EQ(report["currentProgress"], 30);
    EXPECT_EQ(report["nextStep"], "Book a first lesson.");
    EXPECT_EQ(report["feelings"], "Excited and a bit nervous.");
    EXPECT_EQ(report["title"], "Learn to play the piano");
    // No answer supplies these two fields, so the generator has to fill them itself; only their
    // presence is checked, not the wording.
    for (const char* key : {"advice", "encouragement"}) EXPECT_FALSE(report.value(key, "").empty()) << key;

    // The saved goal comes back as JSON text in the tool message, and the closing answer must
    // mention its title without asking for the tool again.
    request["context"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}});
    request["context"].push_back({{"role", "tool"},
                                  {"name", "createGoalReport"},
                                  {"tool_call_id", "c1"},
                                  {"content", json({{"id", "g1"}, {"title", "Learn to play the piano"}}).dump()}});
    const auto after = completion_chunks(request, ToolMarkers::Ignored);
    EXPECT_EQ(asked_call(after).first, "") << "one tool turn";
    EXPECT_NE(answer_text(after).find("Learn to play the piano"), std::string::npos) << answer_text(after);

    request["context"].push_back({{"role", "assistant"}, {"content", answer_text(after)}});
    // Any new message after the finished goal begins again at question 1, so the six old answers
    // must not count towards the new interview.
    request["context"].push_back({{"role", "user"}, {"content", "And another one"}});
    EXPECT_NE(answer_text(completion_chunks(request, ToolMarkers::Ignored)).find("1) "), std::string::npos)
        << "a made goal starts the next interview";
}

TEST(Completion, TheGoalToolIsNeverStartedByItsNameAndProgressStaysInRange) {
    json request = {{"query", ""},
                    {"tools", {goal_tool()}},
                    {"context", {{{"role", "user"}, {"content", "createGoalReport now please"}}}}};
    // The goal tool is offered and named here, which would start an ordinary tool. For this one
    // the interview has to come first, or the report would have no answers to draw on.
    EXPECT_EQ(asked_call(completion_chunks(request, ToolMarkers::Ignored)).first, "");
    // Works on a copy of the request and runs at once, so the shared request stays at its single
    // user message for the next case. The tool content "null" stands for a goal that was not
    // saved.
    const auto failed = [&] {
        json after = request;
        after["context"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}});
        after["context"].push_back(
            {{"role", "tool"}, {"name", "createGoalReport"}, {"tool_call_id", "c1"}, {"content", "null"}});
        return answer_text(completion_chunks(after, ToolMarkers::Ignored));
    }();
    EXPECT_NE(failed.find("could not save"), std::string::npos) << failed;
    // A failure text from a different tool is passed on as it is. The message about saving belongs
    // to the goal tool only, even while that tool is on offer.
    json other = request;
    other["context"].push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array()}});
    other["context"].push_back({{"role", "tool"},
                                {"name", "createTask"},
                                {"tool_call_id", "c2"},
                                {"content", "{\"result\":\"Failed to process\"}"}});
    const std::string about_other = answer_text(completion_chunks(other, ToolMarkers::Honoured));
    EXPECT_NE(about_other.find("Failed to process"), std::string::npos) << about_other;
    EXPECT_EQ(about_other.find("could not save"), std::string::npos) << about_other;
    // Progress is kept within 0 to 100. 250 is lowered to 100, words without a number give 0, and
    // "-5" gives 5 because the sign is not read. The twenty nines exceed a 64-bit integer and must
    // still end at 100 without overflowing.
    for (const auto& [typed, expected] : std::vector<std::pair<std::string, int>>{
             {"250 percent", 100}, {"none yet", 0}, {"-5", 5}, {"99999999999999999999", 100}}) {
        json walk = {{"query", ""}, {"tools", {goal_tool()}}, {"context", {{{"role", "user"}, {"content", "hi"}}}}};
        // The typed value goes fourth because the fourth question asks for the current progress;
        // the other answers are fillers that just move the interview on.
        for (const char* answer : {"a", "b", "c", typed.c_str(), "e", "f"}) {
            const std::string question = answer_text(completion_chunks(walk, ToolMarkers::Ignored));
            walk["context"].push_back({{"role", "assistant"}, {"content", question}});
            walk["context"].push_back({{"role", "user"}, {"content", answer}});
        }
        const auto [name, arguments] = asked_call(completion_chunks(walk, ToolMarkers::Ignored));
        ASSERT_EQ(name, "createGoalReport") << typed;
        EXPECT_EQ(json::parse(arguments)["currentProgress"], expected) << typed;
    }
}

TEST(DataStream, LinesAreTypedJsonPartsEndingWithAFinish) {
    const std::string stream = data_stream("one two three four five");
    std::string text;
    std::size_t start = 0;
    std::string last_code;
    // Each line is a code, a colon, a JSON value and a newline. The last line needs its newline
    // too, since the next start is one past it.
    while (start < stream.size()) {
        const std::size_t end = stream.find('\n', start);
        const std::string line = stream.substr(start, end - start);
        // Only the first colon separates the code from the value; later ones may belong to the
        // JSON.
        const std::size_t colon = line.find(':');
        last_code = line.substr(0, colon);
        const json value = json::parse(line.substr(colon + 1));
        // Text parts have the code 0. Parts with other codes are still parsed, so each line must
        // hold valid JSON, but they add nothing to the text.
        if (last_code == "0") text += value.get<std::string>();
        start = end + 1;
    }
    EXPECT_EQ(text, "one two three four five");
    EXPECT_EQ(last_code, "d");
}

}  // namespace
}  // namespace ostrelle::service

namespace ostrelle::service {
namespace {

// One second of stereo at 48 kHz is 48000 frames, and a third of that gives exactly 16000 samples.
// Channels are averaged: (0.5 - 0.25) / 2 is 0.125, and times 32767 that rounds to 4096.
TEST(SpeechPcm, MixesToMonoAndResamplesTo16kHz) {
    DecodedVoice stereo{2, 48000, std::vector<float>(48000 * 2)};
    for (std::size_t frame = 0; frame < 48000; ++frame) {
        stereo.samples[frame * 2] = 0.5f;
        stereo.samples[frame * 2 + 1] = -0.25f;
    }
    const auto pcm = to_speech_pcm(stereo);
    EXPECT_EQ(pcm.size(), 16000u);
    EXPECT_EQ(pcm[100], static_cast<std::int16_t>(std::lround(0.125 * 32767)));
    DecodedVoice odd{1, 22050, std::vector<float>(22050, 2.0f)};  // out of range: clamped
    const auto resampled = to_speech_pcm(odd);
    // 22050 to 16000 is not a whole-number ratio, so the length may differ by one sample from
    // rounding.
    EXPECT_NEAR(static_cast<double>(resampled.size()), 16000.0, 1.0);
    EXPECT_EQ(resampled.front(), 32767);
    // A voice without samples gives empty output, not a division by zero channels or rate.
    EXPECT_TRUE(to_speech_pcm(DecodedVoice{}).empty());
}

}  // namespace
}  // namespace ostrelle::service

namespace ostrelle::service {
namespace {

// The level, in dB against the input tone, of what the resampled output holds apart from the tone
// itself at `kept_hz` (none for a tone the 16 kHz rate cannot carry): folded-back and spurious tones.
double leftover_db(long rate, int channels, double tone_hz, double kept_hz) {
    // Half of full scale leaves headroom, so clamping cannot clip the tone and add tones that
    // would be blamed on the resampler.
    constexpr double kAmplitude = 0.5;
    const auto frames = static_cast<std::size_t>(rate);  // one second
    DecodedVoice voice{channels, rate, std::vector<float>(frames * static_cast<std::size_t>(channels))};
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double value = kAmplitude * std::sin(2 * M_PI * tone_hz * static_cast<double>(frame) / rate);
        // All channels carry the same value, so averaging them to mono leaves the amplitude as it
        // was.
        for (int c = 0; c < channels; ++c) voice.samples[frame * channels + c] = static_cast<float>(value);
    }
    const auto pcm = to_speech_pcm(voice);
    // Away from the edges, where the tone starts and stops.
    std::vector<double> out;
    // Skips 1600 samples, or 0.1 seconds, at each end; 16000 samples leave 12800. Adding on the
    // left side of the test avoids wrapping below zero for a short output.
    for (std::size_t i = 1600; i + 1600 < pcm.size(); ++i) out.push_back(pcm[i] / 32767.0);
    // With kept_hz at 0 nothing is subtracted, and the whole output counts as leftover.
    if (kept_hz > 0) {
        // Least squares for the kept tone's sine and cosine, then what remains.
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The index is shifted back by the skipped 1600 samples. The subtraction loop must use
            // the same time, or the fitted phase would not match.
            const double t = static_cast<double>(i + 1600) / 16000.0;
            const double s = std::sin(2 * M_PI * kept_hz * t), c = std::cos(2 * M_PI * kept_hz * t);
            ss += s * s, cc += c * c, sc += s * c, ys += out[i] * s, yc += out[i] * c;
        }
        // Over many whole periods the sine and cosine are nearly independent, so the determinant
        // is far from zero. At 1 kHz the 12800 values span 800 periods: ss and cc are about 6400
        // each and sc about 0.
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i + 1600) / 16000.0;
            out[i] -= a * std::sin(2 * M_PI * kept_hz * t) + b * std::cos(2 * M_PI * kept_hz * t);
        }
    }
    double power = 0;
    for (const double value : out) power += value * value;
    // If no samples were left this would be 0 / 0, a NaN, which stays NaN through the maximum
    // below and fails the comparison in the test.
    const double rms = std::sqrt(power / static_cast<double>(out.size()));
    // The reference is the rms of the input sine, 0.5 / sqrt(2) or about 0.354. The floor of 1e-9
    // keeps the logarithm finite for pure silence, which then reads as about -171 dB.
    return 20 * std::log10(std::max(rms, 1e-9) / (kAmplitude / std::sqrt(2.0)));
}

TEST(SpeechPcm, KeepsTonesAboveTheSpeechBandOutAndAddsNoneOfItsOwn) {
    struct Case {
        const char* label;
        long rate;
        int channels;
        double tone_hz, kept_hz;
    };
    // The first three tones lie above 8 kHz, half the output rate, and would fold to 16 kHz minus
    // the tone: 10 kHz to 6 kHz, 11 kHz to 5 kHz. The others must survive and are fitted out. The
    // 44.1 kHz rows matter because 441 to 160 is an uneven ratio, where poor interpolation would
    // add tones.
    const Case cases[] = {
        {"12 kHz at 48 kHz stereo: above 8 kHz, would fold back to 4 kHz", 48000, 2, 12000, 0},
        {"10 kHz at 48 kHz mono", 48000, 1, 10000, 0},
        {"11 kHz at 44.1 kHz stereo", 44100, 2, 11000, 0},
        {"1 kHz at 44.1 kHz stereo: no tones beside it", 44100, 2, 1000, 1000},
        {"3 kHz at 44.1 kHz mono", 44100, 1, 3000, 3000},
        {"2 kHz at 48 kHz stereo", 48000, 2, 2000, 2000},
    };
    // A level of -50 dB is about 0.0011 rms, or some 37 steps of 16-bit output, well above the
    // rounding to whole steps.
    for (const auto& c : cases) EXPECT_LT(leftover_db(c.rate, c.channels, c.tone_hz, c.kept_hz), -50.0) << c.label;
}

}  // namespace
}  // namespace ostrelle::service
