// The recorder over scripted in-memory devices: listing, choosing, starting and stopping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_input/memory/memory_input.h"
#include "microphone_audio.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using audio_input::SampleFormat;
using audio_input::memory::DeviceScript;
using audio_input::memory::MemoryHost;
using ::testing::ElementsAre;
using testing::LogCapture;
using testing::RecordingAppHandle;

// The script's other fields keep their defaults, which the later expectations rely on: one channel
// at 48,000 Hz with a buffer range of 64 to 8192.
DeviceScript mic(std::string name, SampleFormat format = SampleFormat::F32) {
    DeviceScript script;
    script.name = std::move(name);
    script.default_config.sample_format = format;
    return script;
}

DeviceScript speaker(std::string name) {
    DeviceScript script = mic(std::move(name));
    script.supports_input = false;
    return script;
}

// Clears the optional name, so the device is present but has no name to list or match. Listing has
// to leave it out, and the search for a name has to pass over it without failing.
DeviceScript unreadable() {
    DeviceScript script;
    script.name.reset();
    return script;
}

// Each test first sets up the devices with use(), then makes a recorder and reads the outcome from
// three places: the returned result, the scripted devices in `host`, and the captured log. The
// host is shared with the recorder through the factory, which is why a test can look into a device
// while it is being recorded.
struct RecorderFixture : ::testing::Test {
    // Replaces the whole host, so stream counts and scripts of earlier devices are gone. Loops
    // call it once per case to begin from fresh devices.
    void use(std::vector<DeviceScript> scripts) { host = std::make_shared<MemoryHost>(std::move(scripts)); }
    AudioRecorder::HostFactory factory() {
        // The lambda captures the fixture and reads `host` when it is called, not when it is made.
        // A factory therefore follows a later use(), and must not outlive the fixture.
        return
            [this]() -> Result<std::shared_ptr<audio_input::Host>> { return std::shared_ptr<audio_input::Host>(host); };
    }
    AudioRecorder make_recorder() { return AudioRecorder(app, factory()); }

    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    std::shared_ptr<MemoryHost> host = std::make_shared<MemoryHost>(std::vector<DeviceScript>{});
    // Collects for the whole test, so a test that runs several recorders sees the records of all
    // of them in one list.
    LogCapture logs;
};

// The expected text is compared byte for byte, so the order of keys and entries counts as much as
// the values. The system entry comes last in each case, even when there is no microphone, and it
// alone has is_input false.
TEST_F(RecorderFixture, ListsInputDevicesThenSystemAudio) {
    struct Case {
        const char* what;
        std::vector<DeviceScript> devices;
        const char* json;
    };
    const std::vector<Case> cases = {
        {"no microphone", {}, R"([{"name":"System Audio","id":"system:default","is_input":false}])"},
        {"outputs and unreadable names left out",
         {speaker("Speakers"), mic("Built-in \"Mic\""), unreadable(), mic("USB")},
         R"([{"name":"Built-in \"Mic\"","id":"Built-in \"Mic\"","is_input":true},)"
         R"({"name":"USB","id":"USB","is_input":true},)"
         R"({"name":"System Audio","id":"system:default","is_input":false}])"},
        {"duplicates kept",
         {mic("Headset"), mic("Headset")},
         R"([{"name":"Headset","id":"Headset","is_input":true},{"name":"Headset","id":"Headset","is_input":true},)"
         R"({"name":"System Audio","id":"system:default","is_input":false}])"},
        // A device name is whatever bytes the driver gives; the list the page reads must be UTF-8.
        {"name that is not UTF-8 shown with U+FFFD",
         {mic("Mic \xff")},
         "[{\"name\":\"Mic \xEF\xBF\xBD\",\"id\":\"Mic \xEF\xBF\xBD\",\"is_input\":true},"
         R"({"name":"System Audio","id":"system:default","is_input":false}])"},
    };
    for (const auto& test_case : cases) {
        use(test_case.devices);
        auto list = AudioRecorder::list_input_devices(factory());
        ASSERT_TRUE(list.ok()) << test_case.what;
        EXPECT_EQ(to_json(list.value()), test_case.json) << test_case.what;
    }
}

// Listing and starting both go through enumeration, so the same scripted failure must surface from
// each with its text unaltered and with no prefix added.
TEST_F(RecorderFixture, EnumerationFailureKeepsTheLibraryText) {
    host->fail_enumeration("Connection refused");
    auto list = AudioRecorder::list_input_devices(factory());
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().message, "Connection refused");
    auto recorder = make_recorder();
    auto started = recorder.start_recording("Mic");
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "Connection refused");
}

// Device indices matter here: 0 is the output, 1 has no name, 2 and 3 are the equal inputs, and 4
// differs from them only in case.
TEST_F(RecorderFixture, NamesMatchExactlyAndTheFirstDuplicateOpens) {
    use({speaker("Headset"), unreadable(), mic("Headset"), mic("Headset"), mic("headset")});
    auto recorder = make_recorder();
    // Both the id and the name that the list gives for system audio are refused here, since
    // neither is the name of an input device. The others show that a trailing space or a mere
    // prefix is not forgiven.
    for (const char* name : {"system:default", "System Audio", "headset ", "Head", ""}) {
        auto started = recorder.start_recording(name);
        ASSERT_FALSE(started.ok()) << name;
        EXPECT_EQ(started.error().message, "Failed to find input device") << name;
        EXPECT_FALSE(recorder.is_recording());
    }
    // The search passes the output at 0 and the nameless device at 1, then stops at 2. Device 3
    // has the same name and stays untouched, so of two equal entries in the list only the first
    // can be opened.
    ASSERT_TRUE(recorder.start_recording("Headset").ok());
    EXPECT_EQ(host->device(0).streams_built(), 0);  // an output of the same name never opens
    EXPECT_NE(host->device(2).stream(), nullptr);
    EXPECT_EQ(host->device(3).stream(), nullptr);
    EXPECT_TRUE(host->device(2).stream()->playing());
}

// The device's default format decides the outcome: it is used as it is or refused, with no
// fallback to another format.
TEST_F(RecorderFixture, OnlyI16U16AndF32CanBeRecorded) {
    struct Case {
        SampleFormat format;
        bool recordable;
    };
    for (Case test_case : {Case{SampleFormat::I16, true}, Case{SampleFormat::U16, true}, Case{SampleFormat::F32, true},
                           Case{SampleFormat::I8, false}, Case{SampleFormat::U8, false}, Case{SampleFormat::I24, false},
                           Case{SampleFormat::I32, false}, Case{SampleFormat::F64, false}}) {
        std::string format = std::string(audio_input::to_string(test_case.format));
        use({mic("Mic", test_case.format)});
        auto recorder = make_recorder();
        auto started = recorder.start_recording("Mic");
        EXPECT_EQ(started.ok(), test_case.recordable) << format;
        if (test_case.recordable) {
            // Asserted rather than expected, because the next lines dereference the pointer.
            ASSERT_NE(host->device(0).stream(), nullptr) << format;
            EXPECT_EQ(host->device(0).stream()->format(), test_case.format);
            EXPECT_EQ(host->device(0).stream()->config().sample_rate, 48000u);
            // An empty value leaves the block size to the system, although the device reports a
            // range it would accept.
            EXPECT_FALSE(host->device(0).stream()->config().buffer_frames.has_value()) << "system default block";
        } else {
            // error() is read only in this branch, where the start is expected to have failed.
            EXPECT_EQ(started.error().message, "Unsupported sample format") << format;
            // The format is checked before a stream is built, so a refused device is never opened.
            EXPECT_EQ(host->device(0).streams_built(), 0);
        }
    }
}

TEST_F(RecorderFixture, LibraryFailuresComeBackUnchangedAndLeaveTheRecorderIdle) {
    using Field = std::optional<std::string> DeviceScript::*;
    // Pointers to members let one loop body break a different step of starting on each pass:
    // reading the configurations, reading the default one, building the stream, playing it.
    for (Field field : {&DeviceScript::configs_error, &DeviceScript::default_config_error, &DeviceScript::build_error,
                        &DeviceScript::play_error}) {
        DeviceScript script = mic("Mic");
        // Sets only the chosen field, so the other steps succeed and the error can come from that
        // step alone.
        script.*field = "library says no";
        use({script});
        auto recorder = make_recorder();
        auto started = recorder.start_recording("Mic");
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "library says no");
        EXPECT_FALSE(recorder.is_recording());
        // The recorder is still in scope here, so the null pointer shows that the failed start
        // itself let go of the stream, not the recorder's destructor. This matters most for
        // play_error, where a stream had already been built.
        EXPECT_EQ(host->device(0).stream(), nullptr) << "a stream that failed to play is released";
    }
}

// ElementsAre demands the full list in this order, so an added, missing or moved message from this
// log target fails the test. The two lines about pausing show that the stream is paused before it
// is dropped.
TEST_F(RecorderFixture, StartAndStopLogTheirSteps) {
    use({mic("Mic", SampleFormat::I16)});
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.start_recording("Mic").ok());
    ASSERT_TRUE(recorder.stop_recording().ok());
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(host->device(0).stream(), nullptr) << "stopping releases the stream";
    EXPECT_THAT(
        logs.messages(kMicrophoneLogTarget),
        ElementsAre("Starting recording for device: Mic", "Found input device: Mic", "Available configurations:",
                    "Using config: StreamConfig { channels: 1, sample_rate: 48000, buffer_size: Range { min: 64, "
                    "max: 8192 }, sample_format: I16 }",
                    "Building stream with sample rate: 48000Hz", "Recording started successfully", "Stopping recording",
                    "Pausing stream", "Stream paused, dropping", "Recording stopped successfully"));
}

TEST_F(RecorderFixture, ADeviceIdFromThePageCannotForgeALogRecord) {
    // Holds a real line feed and a real escape byte; written raw, the text after the line feed
    // would look like a record of its own. The string below has the same text with those bytes
    // spelled out as a backslash and characters.
    const std::string forged = "Mic\n[2026-03-01][09:05:07][Ostrelle::microphone_audio][INFO] Recording started\x1b[0m";
    const std::string escaped =
        "Mic\\n[2026-03-01][09:05:07][Ostrelle::microphone_audio][INFO] Recording started\\x1b[0m";
    use({mic(forged)});  // a name is whatever the system reports, and the page sends it back
    // The first id equals the device's name and so reaches the "Found input device" line as well.
    // The second, with a question mark added, matches nothing and covers the path where starting
    // fails. The results are ignored because only the log matters here.
    for (const std::string& device_id : {forged, forged + "?"}) {
        auto recorder = make_recorder();
        (void)recorder.start_recording(device_id);
        (void)recorder.stop_recording();
    }
    auto messages = logs.messages(kMicrophoneLogTarget);
    // Checks every message of the target, not just the three looked for below, so a raw id in
    // another line would be caught too.
    for (const auto& message : messages) EXPECT_EQ(message.find_first_of("\n\r\x1b"), std::string::npos) << message;
    EXPECT_THAT(messages, ::testing::Contains("Starting recording for device: " + escaped));
    EXPECT_THAT(messages, ::testing::Contains("Found input device: " + escaped));
    EXPECT_THAT(messages, ::testing::Contains("Starting recording for device: " + escaped + "?"));
}

// records() covers all loggers, so the count of 3 also means that making the recorder logs
// nothing. The warning is the middle record, yet the call still returns success, which lets a
// caller stop without asking first whether a recording runs.
TEST_F(RecorderFixture, StoppingWhileIdleWarnsAndSucceeds) {
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.stop_recording().ok());
    auto records = logs.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].message, "No active stream found to stop");
    EXPECT_EQ(records[1].level, "warning");
    EXPECT_EQ(records[1].target, kMicrophoneLogTarget);
}

TEST_F(RecorderFixture, StartingWhileCapturingStopsTheRunningStreamFirst) {
    use({mic("A"), mic("B")});
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.start_recording("A").ok());
    ASSERT_TRUE(recorder.start_recording("A").ok());
    // streams_built() counts up over the device's life: restarting the same device builds a second
    // stream and does not reuse the first.
    EXPECT_EQ(host->device(0).streams_built(), 2);
    ASSERT_TRUE(recorder.start_recording("B").ok());
    EXPECT_EQ(host->device(0).stream(), nullptr);
    EXPECT_NE(host->device(1).stream(), nullptr);
    // A failed restart still ends idle: the old stream is gone.
    EXPECT_FALSE(recorder.start_recording("C").ok());
    // "C" is not among the devices, but that is found out only after B's stream has been stopped.
    // A failed restart therefore does not bring the earlier recording back.
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(host->device(1).stream(), nullptr);
}

TEST_F(RecorderFixture, AFailedPauseIsReturnedAndStillEndsIdle) {
    use({mic("A"), mic("B")});
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.start_recording("A").ok());
    // Set after the stream is running, so the start above succeeds and only the later pause fails.
    // It is never cleared, so the second half of the test meets the same failure.
    host->device(0).script().pause_error = "pause refused";
    auto restarted = recorder.start_recording("B");
    ASSERT_FALSE(restarted.ok());
    EXPECT_EQ(restarted.error().message, "pause refused");
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(host->device(0).stream(), nullptr);
    // The failed stop ends start_recording("B") early, before B is opened. The caller gets the
    // pause error and has to start again.
    EXPECT_EQ(host->device(1).streams_built(), 0);

    // Works although the pause error is still scripted, because an idle recorder has no stream to
    // pause.
    ASSERT_TRUE(recorder.start_recording("A").ok());
    auto stopped = recorder.stop_recording();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message, "pause refused");
    EXPECT_FALSE(recorder.is_recording());
    EXPECT_EQ(host->device(0).stream(), nullptr);
    EXPECT_EQ(logs.count("Recording stopped successfully"), 0);
}

// The error is only logged: the recorder does not stop itself, so is_recording() stays true until
// the caller stops it.
TEST_F(RecorderFixture, ADisappearingDeviceIsLoggedAndTheStreamKeptUntilStopped) {
    use({mic("Mic")});
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.start_recording("Mic").ok());
    host->device(0).stream()->disappear();
    auto records = logs.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, "error");
    EXPECT_EQ(records.back().message,
              "An error occurred on stream: The requested device is no longer available. For example, it has been "
              "unplugged.");
    EXPECT_TRUE(recorder.is_recording());
    EXPECT_TRUE(recorder.stop_recording().ok());
}

// Audio still buffered when recording stops is discarded, not sent as a last short chunk.
TEST_F(RecorderFixture, StoppingAfterTwoSecondsOfSpeechEmitsNothing) {
    use({mic("Mic", SampleFormat::I16)});
    auto recorder = make_recorder();
    ASSERT_TRUE(recorder.start_recording("Mic").ok());
    std::vector<std::int16_t> block(960);
    // Alternates between about +0.24 and -0.24 after conversion (8000 / 32768), so the sound is
    // steady and holds no pause that could end a segment.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i % 2 ? 8000 : -8000);
    // 100 blocks of 960 samples make 96,000, which is 2 s at 48,000 Hz mono and short of the
    // 144,000 at which a segment ends by length. The blocks are 16-bit to match the format the
    // stream was opened with.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(host->device(0).stream()->deliver(std::span<const std::int16_t>(block)));
    ASSERT_TRUE(recorder.stop_recording().ok());
    EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace ostrelle
