// The program's command table, dispatched the way the shell does it: the recording commands take
// their shared states from the registry the shell hands them, and name any that is missing.
#include <gtest/gtest.h>

#include "app_commands.h"
#include "microphone_audio.h"
#include "shared_states.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using shell::Json;

struct ProgramCommands : ::testing::Test {
    ProgramCommands() { dispatcher.mark_ready(); }

    Result<Json> call(std::string name, Json args = Json::object()) {
        std::optional<Result<Json>> outcome;
        dispatcher.invoke({std::move(name), std::move(args), "main", OriginKind::local},
                          [&](Result<Json> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(outcome.has_value());
        return outcome ? std::move(*outcome) : make_error("no answer");
    }

    static void expect_names(const Result<Json>& result, const char* parameter, const char* command) {
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().message.find(std::string("`") + parameter + "`"), std::string::npos)
            << result.error().message;
        EXPECT_NE(result.error().message.find(std::string("`") + command + "`"), std::string::npos)
            << result.error().message;
    }

    std::shared_ptr<shell::StateRegistry> states = std::make_shared<shell::StateRegistry>();
    // Bodies run inline: each answer is known when invoke() returns.
    shell::Dispatcher dispatcher{app_command_table(), permission_table(), [](std::function<void()> body) { body(); },
                                 states};
};

TEST_F(ProgramCommands, RecordingCommandsTakeTheirStatesFromTheShell) {
    expect_names(call("stop_recording"), "state", "stop_recording");
    ASSERT_TRUE(states->manage(std::make_shared<Guarded<RecordingState>>(RecordingState{})));
    expect_names(call("stop_recording"), "audioRecorder", "stop_recording");
    ASSERT_TRUE(states->manage(
        std::make_shared<Guarded<AudioRecorder>>(AudioRecorder(std::make_shared<testing::RecordingAppHandle>()))));

    // Idle stays idle: the stop finds both states and succeeds with null.
    auto stopped = call("stop_recording");
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_EQ(stopped.value(), Json(nullptr));
    // The argument is checked before any state, and the third state keeps its own spelling.
    expect_names(call("start_recording"), "deviceId", "start_recording");
    expect_names(call("start_recording", {{"deviceId", "Mic"}}), "transcibeState", "start_recording");
}

}  // namespace
}  // namespace ostrelle
