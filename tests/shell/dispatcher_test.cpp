/*
 * Drives the command dispatcher from name lookup to reply: argument checks, permissions, held
 * calls, state injection, byte-safe encoding and threads. The fixture runs tasks inline, so a
 * reply is ready when the call returns; the thread tests hand tasks to real threads and wait for
 * them. Calls made before mark_ready() are held, so most tests call it first. Commands reach
 * shared objects through a registry that the fixture and the dispatcher both hold.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "bridge/dispatcher.h"
#include "state/state_registry.h"
#include "task_runtime.h"

namespace ostrelle::shell {
namespace {

// Keeping done apart from ok lets a test tell a call that was never answered from one that was
// answered with an error.
struct Outcome {
    bool done = false;
    bool ok = false;
    Json value;
    std::string error;
};

struct Recorder {
    int id;
};
struct Transcribe {};

// Runs "tasks" inline so outcomes are known when invoke() returns; the thread test below uses threads.
class DispatcherTest : public ::testing::Test {
protected:
    // The table's handlers and the spawner capture this, so they may use the counters, which are
    // declared ahead of dispatcher and are already initialised when it is built.
    DispatcherTest()
        : dispatcher(
              make_table(), permission_table(),
              [this](std::function<void()> task) {
                  ++spawned;
                  task();
              },
              states) {
        CommandTable window;
        // Registered under the bare name; callers reach it as plugin:window|close.
        window.add("close",
                   {RunsOn::main_thread, [](const CommandRequest&) -> Result<Json> { return Json("closed"); }});
        dispatcher.add_plugin("window", std::move(window));
    }

    CommandTable make_table() {
        CommandTable table;
        table.add("list_audio_devices", {RunsOn::runtime, [](const CommandRequest&) -> Result<Json> {
                                             return Json::array({"System Audio"});
                                         }});
        table.add("start_recording", {RunsOn::runtime, [this](const CommandRequest& request) -> Result<Json> {
                                          // On a missing or non-string value the error returns
                                          // before the counter moves, so bodies_run counts just
                                          // the calls whose arguments passed.
                                          auto device = string_arg(request.args, "deviceId", "start_recording");
                                          if (!device) return device.error();
                                          ++bodies_run;
                                          return Json();
                                      }});
        table.add("fails", {RunsOn::runtime, [](const CommandRequest&) -> Result<Json> {
                                return make_error("Failed to stop recording: device gone");
                            }});
        // Results that carry bytes as they came, the way file names and file texts do.
        table.add("echo_bytes",
                  {RunsOn::runtime, [](const CommandRequest& request) -> Result<Json> {
                       std::string bytes = request.args.at("bytes").get<std::string>();
                       // The same bytes appear as a value, inside an array and as an object key,
                       // because encoding has to handle all three places.
                       return Json{{"text", bytes}, {"list", Json::array({bytes})}, {"keyed", {{bytes, 1}}}};
                   }});
        table.add("fail_bytes", {RunsOn::runtime, [](const CommandRequest& request) -> Result<Json> {
                                     return make_error("Failed to read " + request.args.at("bytes").get<std::string>());
                                 }});
        table.add("recorder_id", {RunsOn::runtime, [](const CommandRequest& request) -> Result<Json> {
                                      // The lookup happens on every call, not when the command is
                                      // added, so a state registered later is still found.
                                      auto recorder = injected_state<Recorder>(request, "audioRecorder");
                                      if (!recorder) return recorder.error();
                                      return Json(recorder.value()->id);
                                  }});
        return table;
    }

    Outcome call(std::string name, Json args = Json::object(), OriginKind origin = OriginKind::local,
                 std::string label = "main") {
        Outcome outcome;
        // The callback borrows the local outcome, which is valid because tasks run inline. It must
        // therefore be used after mark_ready(); a held call would answer once outcome is gone.
        dispatcher.invoke({std::move(name), std::move(args), std::move(label), origin}, [&](Result<Json> result) {
            outcome.done = true;
            outcome.ok = result.ok();
            if (result) {
                outcome.value = result.value();
            } else {
                outcome.error = result.error().message;
            }
        });
        return outcome;
    }

    int spawned = 0;
    int bodies_run = 0;
    // Declared before dispatcher because members are initialised in declaration order and the
    // constructor passes states to it.
    std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
    Dispatcher dispatcher;
};

TEST_F(DispatcherTest, MatchesNamesExactly) {
    dispatcher.mark_ready();
    struct Case {
        const char* name;
        bool found;
    };
    // Case, leading and trailing spaces all count, and an empty name is answered with an error
    // that simply has nothing between its two words.
    for (auto c :
         {Case{"list_audio_devices", true}, Case{"List_audio_devices", false}, Case{"list_audio_devices ", false},
          Case{" list_audio_devices", false}, Case{"LIST_AUDIO_DEVICES", false}, Case{"", false}}) {
        auto outcome = call(c.name);
        ASSERT_TRUE(outcome.done) << c.name;
        EXPECT_EQ(outcome.ok, c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(outcome.error, "Command " + std::string(c.name) + " not found");
        }
    }
}

TEST_F(DispatcherTest, RejectsMissingOrMistypedArgumentsBeforeTheBody) {
    dispatcher.mark_ready();
    // In turn: no argument, wrong case, a number, null, and a snake_case key. None is converted or
    // matched loosely.
    for (const Json& args : {Json::object(), Json{{"deviceid", "x"}}, Json{{"deviceId", 5}},
                             Json{{"deviceId", nullptr}}, Json{{"device_id", "x"}}}) {
        auto outcome = call("start_recording", args);
        ASSERT_FALSE(outcome.ok) << args.dump();
        EXPECT_NE(outcome.error.find("deviceId"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find("start_recording"), std::string::npos) << outcome.error;
    }
    EXPECT_EQ(bodies_run, 0);
    // A valid call afterwards shows that the zero above came from the rejections and not from a
    // counter that never moves.
    EXPECT_TRUE(call("start_recording", {{"deviceId", "Mic"}}).ok);
    EXPECT_EQ(bodies_run, 1);
}

TEST_F(DispatcherTest, FailuresReachThePageAsTheirText) {
    dispatcher.mark_ready();
    auto outcome = call("fails");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Failed to stop recording: device gone");
}

TEST_F(DispatcherTest, EveryReplyEncodesWhateverBytesItsResultHolds) {
    dispatcher.mark_ready();
    struct Case {
        std::string bytes;
        std::string shown;  // each ill-formed sequence as one U+FFFD
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements depends on how far a sequence is a valid start. E2 82 could begin
    // a character, so both bytes become one mark; A0 cannot follow ED, so ED A0 80 becomes three.
    const Case cases[] = {
        {"caf\xC3\xA9 \xF0\x9F\x8E\xA4", "caf\xC3\xA9 \xF0\x9F\x8E\xA4"},
        {"caf\xE9.txt", "caf" + r + ".txt"},  // Latin-1
        {"\xFF\xFE", r + r},
        {"\xE2\x82", r},  // cut short
        {"\xE2\x82x", r + "x"},
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\x80", r},
    };
    for (const Case& c : cases) {
        for (const char* name : {"echo_bytes", "fail_bytes"}) {
            std::optional<std::string> wire;
            // Encoding happens inside the callback, and wire stays empty if no reply comes, which
            // the assertion below would catch.
            dispatcher.invoke({name, Json{{"bytes", c.bytes}}, "main", OriginKind::local},
                              [&](Result<Json> result) { wire = encode_reply(result); });
            ASSERT_TRUE(wire) << name;
            // The parser throws on ill-formed UTF-8, so getting past this line already shows the
            // encoded text is valid.
            Json reply = Json::parse(*wire);
            if (std::string(name) == "echo_bytes") {
                EXPECT_EQ(
                    reply,
                    (Json{{"ok", true},
                          {"value", {{"text", c.shown}, {"list", Json::array({c.shown})}, {"keyed", {{c.shown, 1}}}}}}))
                    << *wire;
            } else {
                EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "Failed to read " + c.shown}})) << *wire;
            }
        }
    }
}

TEST_F(DispatcherTest, HoldsCallsUntilSetupHasReturned) {
    // Shared ownership lets the callback keep its target alive however long the call is held.
    auto early = std::make_shared<Outcome>();
    dispatcher.invoke({"list_audio_devices", Json::object(), "main", OriginKind::local},
                      [early](Result<Json> result) { early->done = true, early->ok = result.ok(); });
    EXPECT_FALSE(early->done);
    // Releases the held call, which then completes inline before mark_ready() returns.
    dispatcher.mark_ready();
    EXPECT_TRUE(early->done);
    EXPECT_TRUE(early->ok);
}

TEST_F(DispatcherTest, AppCommandsRunAsTasksAndToolkitCommandsOnTheCaller) {
    dispatcher.mark_ready();
    EXPECT_TRUE(call("list_audio_devices").ok);
    // The count stays at 1 after the window command, showing that it bypassed the spawner.
    EXPECT_EQ(spawned, 1);
    EXPECT_EQ(call("plugin:window|close").value, "closed");
    EXPECT_EQ(spawned, 1);
}

TEST_F(DispatcherTest, PluginCallsPassThePermissionTable) {
    dispatcher.mark_ready();
    struct Case {
        const char* name;
        const char* label;
        const char* error_part;  // empty: allowed
    };
    // Permission is checked before the handler is looked up: set_title has no handler here, yet
    // the error names the permission. process|restart is permitted and so gets as far as the
    // missing plugin. The label matters too, as close is allowed for main but not for other. A
    // name without the bar is reported as an unknown command.
    for (auto c : {Case{"plugin:window|close", "main", ""},
                   Case{"plugin:window|set_title", "main", "core:window:allow-set-title"},
                   Case{"plugin:process|exit", "main", "process:allow-exit"},
                   Case{"plugin:window|close", "other", "core:window:allow-close"},
                   Case{"plugin:process|restart", "main", "plugin process not found"},
                   Case{"plugin:window", "main", "Command plugin:window not found"},
                   Case{"plugin:|close", "main", "not found"}}) {
        auto outcome = call(c.name, Json::object(), OriginKind::local, c.label);
        if (std::string(c.error_part).empty()) {
            EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.error;
        } else {
            EXPECT_FALSE(outcome.ok) << c.name;
            EXPECT_NE(outcome.error.find(c.error_part), std::string::npos) << c.name << ": " << outcome.error;
        }
    }
}

// The setup step registers after the dispatcher exists; each command still finds what is there.
TEST_F(DispatcherTest, CommandsReceiveTheStatesRegisteredWithTheShell) {
    dispatcher.mark_ready();
    auto missing = call("recorder_id");
    ASSERT_FALSE(missing.ok);
    // The error must name both the state and the command that asked for it.
    EXPECT_NE(missing.error.find("`audioRecorder`"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("`recorder_id`"), std::string::npos) << missing.error;
    ASSERT_TRUE(states->manage(std::make_shared<Recorder>(Recorder{7})));
    auto found = call("recorder_id");
    ASSERT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.value, Json(7));
}

TEST_F(DispatcherTest, RemotePagesReachNothing) {
    dispatcher.mark_ready();
    // Both names succeed for a local origin in other tests, so the origin alone causes these
    // failures.
    EXPECT_FALSE(call("list_audio_devices", Json::object(), OriginKind::remote).ok);
    EXPECT_FALSE(call("plugin:window|close", Json::object(), OriginKind::remote).ok);
}

TEST(DispatcherThreads, RepliesArriveFromTaskThreads) {
    CommandTable table;
    table.add("echo", {RunsOn::runtime, [](const CommandRequest& r) -> Result<Json> { return r.args; }});
    std::vector<std::thread> threads;
    Dispatcher dispatcher(
        std::move(table), permission_table(),
        [&](std::function<void()> task) { threads.emplace_back(std::move(task)); }, std::make_shared<StateRegistry>());
    dispatcher.mark_ready();
    std::atomic<int> sum{0};
    for (int i = 0; i < 16; ++i) {
        dispatcher.invoke({"echo", Json{{"n", i}}, "main", OriginKind::local},
                          [&](Result<Json> r) { sum += r.value()["n"].get<int>(); });
    }
    // Joining must come before reading sum: callbacks add to it from their own threads, and 0
    // through 15 total 120 once all have finished.
    for (auto& t : threads) t.join();
    EXPECT_EQ(sum.load(), 120);
}

TEST(DispatcherThreads, CommandsOnTheRuntimeAnswerEvenWhenTheirBodyThrows) {
    CommandTable table;
    table.add("echo", {RunsOn::runtime, [](const CommandRequest& r) -> Result<Json> { return r.args; }});
    table.add("throws", {RunsOn::runtime, [](const CommandRequest& r) -> Result<Json> {
                             // Asking for a string from the number 7 makes the JSON library throw
                             // inside the task, and the dispatcher has to turn that into an error
                             // reply.
                             return Json(r.args.at("deviceId").get<std::string>());  // a number: json throws
                         }});
    runtime::TaskRuntime tasks;
    Dispatcher dispatcher(
        std::move(table), permission_table(), [&](std::function<void()> body) { (void)tasks.spawn(std::move(body)); },
        std::make_shared<StateRegistry>());
    dispatcher.mark_ready();
    std::promise<Result<Json>> echoed;
    std::promise<Result<Json>> thrown;
    dispatcher.invoke({"echo", Json{{"n", 1}}, "main", OriginKind::local},
                      [&](Result<Json> r) { echoed.set_value(std::move(r)); });
    dispatcher.invoke({"throws", Json{{"deviceId", 7}}, "main", OriginKind::local},
                      [&](Result<Json> r) { thrown.set_value(std::move(r)); });
    // Taking the future after invoking is fine, since a promise keeps its value even if the task
    // has already set it.
    auto echo_future = echoed.get_future();
    auto thrown_future = thrown.get_future();
    // The time limit makes a lost reply fail the test rather than hang it.
    ASSERT_EQ(echo_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(thrown_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(echo_future.get().value(), (Json{{"n", 1}}));
    auto failure = thrown_future.get();
    ASSERT_FALSE(failure.ok());
    // The prefix names the command; the library's own wording after it is left unchecked.
    EXPECT_TRUE(failure.error().message.starts_with("Command throws failed: ")) << failure.error().message;
}

TEST(StateRegistry, FirstRegistrationWinsAndMissingStatesAreNamed) {
    StateRegistry states;
    EXPECT_TRUE(states.manage(std::make_shared<Recorder>(Recorder{1})));
    // A second object of the same type is refused and the first stays in place, as the id 1 below
    // confirms.
    EXPECT_FALSE(states.manage(std::make_shared<Recorder>(Recorder{2})));
    EXPECT_EQ(states.get<Recorder>("audioRecorder", "start_recording").value()->id, 1);
    // The type was never registered, and the error repeats the state name exactly as passed in.
    auto missing = states.get<Transcribe>("transcibeState", "start_recording");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("`transcibeState`"), std::string::npos);
    EXPECT_NE(missing.error().message.find("start_recording"), std::string::npos);
}

}  // namespace
}  // namespace ostrelle::shell
