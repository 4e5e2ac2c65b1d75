// The system-audio tap and the whole recording against a real PulseAudio server
// (tests/suites/20-audio.sh starts it with scripts/pulse.sh): what is played into the default
// sink comes back through the tap, the pipeline and the emitter as "audio_chunk" events.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "chunk/ogg_reader.h"
#include "recording_commands.h"
#include "system_audio_processing.h"
#include "tap/pulse/pulse_audio_system.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;

// Both sinks must already exist on the server. What is played into the second comes out of its
// monitor, ostrelle_mic_feed.monitor, which serves as the master of a remapped microphone below.
constexpr const char* kSpeakers = "ostrelle_speakers";
constexpr const char* kFeedSink = "ostrelle_mic_feed";

using testing::run;
using testing::run_output;

// Record streams that clients opened on the server (the remapped microphones' own streams are
// the server's): this test's microphone and tap are the only ones.
int source_outputs() {
    // grep prints 0 when nothing matches, so a failed listing also reads as no open streams. A
    // caller that waits for zero should first have seen a count above it.
    std::string listing = run_output("pactl list short source-outputs | grep -c protocol-native");
    return std::atoi(listing.c_str());
}

// Polls `done` for up to five seconds; true once it holds.
template <typename Condition>
bool eventually(Condition done) {
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    // Checks once more, since the condition may have come true during the last of the 100 sleeps
    // of 50 ms.
    return done();
}

// What a counting IO proc saw. Written on the capture thread, read after the device stopped.
struct Capture {
    // Counts single floats, so one stereo frame adds two.
    std::atomic<std::uint64_t> samples{0};
    std::atomic<int> cycles{0};
    std::atomic<float> peak{0};
};

// Needs an input with a first buffer of floats, and a Capture that outlives the started device.
tap::OsStatus counting_proc(tap::ObjectId, const tap::TimeStamp*, const tap::AudioBufferList* input,
                            const tap::TimeStamp*, tap::AudioBufferList*, const tap::TimeStamp*, void* data) {
    auto* capture = static_cast<Capture*>(data);
    const tap::AudioBuffer& buffer = input->buffers.front();
    const auto* samples = static_cast<const float*>(buffer.data);
    // Loading the peak and storing it later is not one atomic step. That is enough while a single
    // thread runs the proc; a second writer could lose a maximum.
    float peak = capture->peak.load();
    for (std::uint32_t i = 0; i < buffer.byte_size / 4; ++i) peak = std::max(peak, std::fabs(samples[i]));
    capture->peak = peak;
    capture->samples += buffer.byte_size / 4;
    capture->cycles += 1;
    return tap::kNoError;
}

class PulseTap : public ::testing::Test {
protected:
    // Runs once for the suite. The server is checked first so that a missing one gives the hint
    // below instead of a failure further on, and the speech file is made once for all tests to
    // play.
    static void SetUpTestSuite() {
        ASSERT_EQ(run("pactl info > /dev/null 2>&1"), 0)
            << "PulseAudio is not reachable; start it with scripts/pulse.sh start (PULSE_RUNTIME_PATH)";
        ASSERT_EQ(run(std::string("pactl set-default-sink ") + kSpeakers), 0);
        speech = std::filesystem::temp_directory_path() / "ostrelle-tap-speech.wav";
        ASSERT_EQ(run("espeak-ng -w " + speech.string() +
                      " 'Good morning everyone. Let us review the budget, then the hiring plan.'"),
                  0);
    }
    // Blocks until paplay has finished, so a caller can take its return as the end of the speech.
    // A failed ASSERT leaves only this function, not the test that called it.
    static void play(const char* sink) {
        ASSERT_EQ(run("paplay --device=" + std::string(sink) + " " + speech.string()), 0);
    }

    static inline std::filesystem::path speech;
};

TEST_F(PulseTap, CapturesWhatTheDefaultSinkPlaysAtFullRate) {
    auto system = tap::pulse::make_pulse_audio_system();
    tap::ObjectId tap_id = 0, device = 0;
    ASSERT_EQ(system->create_process_tap(tap::TapDescription::stereo_global_excluding({}), &tap_id), tap::kNoError);
    std::string uid;
    ASSERT_EQ(system->tap_uid(tap_id, &uid), tap::kNoError);
    tap::StreamDescription format;
    ASSERT_EQ(system->tap_stream_description(tap_id, &format), tap::kNoError);
    EXPECT_EQ(format.sample_rate, 48000);
    EXPECT_EQ(format.channels_per_frame, 2u);
    tap::Dictionary sub_device{{"uid", kMainSubDeviceUid}};
    ASSERT_EQ(system->create_aggregate_device(aggregate_description(tap::new_uuid_text(), sub_device, uid), &device),
              tap::kNoError);
    Capture capture;
    tap::IoProcId proc_id = 0;
    ASSERT_EQ(system->create_io_proc_id(device, counting_proc, &capture, &proc_id), tap::kNoError);
    ASSERT_EQ(system->device_start(device, proc_id), tap::kNoError);
    // The span runs from just after the start to just after the stop, so it includes the speech,
    // the 300 ms tail and the time the stop takes.
    auto started = std::chrono::steady_clock::now();
    play(kSpeakers);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(system->device_stop(device, proc_id), tap::kNoError);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Taken after device_stop returned, so a cycle that still arrives in the next 200 ms makes the
    // counts differ.
    int cycles_at_stop = capture.cycles;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(capture.cycles, cycles_at_stop) << "no cycle runs after the device stopped";
    EXPECT_GT(capture.peak, 0.05f) << "the speech was heard";
    // The monitor runs on while nothing plays. A null sink's timer-driven monitor delivers only
    // about 70 % of real time on a busy machine (PulseAudio's own parec sees the same), so
    // the bound is loose; what it catches is a capture that stalls or reads each block twice.
    EXPECT_GT(static_cast<double>(capture.samples), 0.4 * seconds * 48000 * 2);
    // For a span of 4 s the bounds are 153,600 and 403,200 samples. Reading each block twice would
    // be caught even at 70 % of real time, since that gives 1.4 times the full rate.
    EXPECT_LT(static_cast<double>(capture.samples), 1.05 * seconds * 48000 * 2);
    // The aggregate device goes first because its description refers to the tap.
    EXPECT_EQ(system->destroy_aggregate_device(device), tap::kNoError);
    EXPECT_EQ(system->destroy_process_tap(tap_id), tap::kNoError);
}

TEST_F(PulseTap, AnUnreachableServerFailsTheTap) {
    auto system = tap::pulse::make_pulse_audio_system();
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    std::string saved = previous ? previous : "";
    // The change applies to the whole process, so both calls that should meet the dead address
    // have to run before the variable is put back.
    setenv("PULSE_SERVER", "unix:/nonexistent/ostrelle-native", 1);
    tap::ObjectId tap_id = 0;
    tap::OsStatus status = system->create_process_tap(tap::TapDescription::stereo_global_excluding({}), &tap_id);
    auto permission = request_screen_capture_permission(*system, "true");
    // Restored ahead of the checks: a failing ASSERT returns at once and would leave later tests
    // with the dead address.
    if (previous) setenv("PULSE_SERVER", saved.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    EXPECT_NE(status, tap::kNoError);
    // An unreachable server must read as a permission of false, not as an error of the request.
    ASSERT_TRUE(permission.ok()) << permission.error().message;
    EXPECT_FALSE(permission.value());
}

TEST_F(PulseTap, ARecordingEmitsBothSourcesUntilStopped) {
    auto app = std::make_shared<testing::RecordingAppHandle>();
    // The recorder and the pipeline report to the same app handle, so the events of both sources
    // end up in one list.
    PipelineHandles pipeline = process_system_audio(std::make_shared<LockedAppHandle>(app));
    RecorderLock recorder{AudioRecorder(app)};
    RecordingStateLock state{RecordingState{}};
    runtime::RecordingConsole console;
    RecordingEnv env;
    env.console = &console;
    auto started = start_recording("Test Microphone", state, recorder, pipeline.input, env);
    ASSERT_TRUE(started.ok()) << started.error().message;
    // Each playback blocks, so each has its own thread and the two sources overlap. Both are
    // joined before the pause, which makes the silence begin only after the longer one.
    std::thread speakers([] { play(kSpeakers); });
    std::thread microphone([] { play(kFeedSink); });
    speakers.join();
    microphone.join();
    // Let the last segments close on the pause after the speech, then encode and arrive.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(stop_recording(state, recorder, env).ok());
    // Chunks already under way at the stop get time to arrive before the snapshot; otherwise the
    // final comparison would count them as new events.
    std::this_thread::sleep_for(1500ms);
    auto events = app->events();
    int system_chunks = 0, mic_chunks = 0;
    // Every event must decode to some audio, whichever source it names. Rate and channels are
    // checked for system audio alone.
    for (const auto& event : events) {
        ASSERT_EQ(event.event, "audio_chunk");
        auto payload = testing::parse_chunk_payload(event.payload);
        auto audio = testing::decode_ogg(payload.chunk);
        ASSERT_TRUE(audio.error.empty()) << audio.error;
        EXPECT_FALSE(audio.samples.empty());
        if (payload.source == "system_audio") {
            ++system_chunks;
            EXPECT_EQ(audio.sample_rate, 48000);
            EXPECT_EQ(audio.channels, 2);
        } else if (payload.source == "mic") {
            ++mic_chunks;
        }
    }
    // How many segments the speech gives depends on where its pauses fall, so one chunk from each
    // source is enough.
    EXPECT_GT(system_chunks, 0);
    EXPECT_GT(mic_chunks, 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(app->events().size(), events.size()) << "nothing arrives after stop";
}

TEST_F(PulseTap, OneStopEndsBothHalvesAfterTheMicrophoneIsLost) {
    // Adds a microphone that can be removed on its own. pactl prints the new module's index, which
    // is needed to unload it; an empty answer means that loading failed.
    std::string module = run_output(
        "pactl load-module module-remap-source source_name=ostrelle_mic_gone master=ostrelle_mic_feed.monitor "
        "source_properties=device.description=Gone_Microphone");
    ASSERT_FALSE(module.empty()) << "could not load the microphone to lose";
    // Has to exist before the recording starts so that it can catch the loss report.
    testing::LogCapture logs;
    auto app = std::make_shared<testing::RecordingAppHandle>();
    PipelineHandles pipeline = process_system_audio(std::make_shared<LockedAppHandle>(app));
    RecorderLock recorder{AudioRecorder(app)};
    RecordingStateLock state{RecordingState{}};
    runtime::RecordingConsole console;
    RecordingEnv env;
    env.console = &console;
    auto started = start_recording("Gone_Microphone", state, recorder, pipeline.input, env);
    // Unloads before the ASSERT, which returns on failure and would leave the extra microphone on
    // the server for later tests.
    if (!started.ok()) run("pactl unload-module " + module);
    ASSERT_TRUE(started.ok()) << started.error().message;
    // Also gives the last check its meaning: zero streams at the end says something only if two
    // were open here.
    EXPECT_EQ(source_outputs(), 2) << "the microphone and the tap record";

    // Takes the source away in the middle of the recording. The tap does not depend on this
    // module, so only the microphone half is hit.
    ASSERT_EQ(run("pactl unload-module " + module), 0);
    auto loss_reported = [&] {
        for (const auto& record : logs.records()) {
            // Only the fixed start is compared, because the rest of the message carries the
            // error's own text.
            if (record.level == "error" && record.message.starts_with("An error occurred on stream: ")) return true;
        }
        return false;
    };
    ASSERT_TRUE(eventually(loss_reported)) << "the loss did not reach the recorder";

    // The one stop must succeed although the microphone's stream has already failed, and must
    // still release the tap.
    auto stopped = stop_recording(state, recorder, env);
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_EQ(state.lock()->context, nullptr) << "the system-audio half is released by the same stop";
    EXPECT_FALSE(recorder.lock()->is_recording());
    EXPECT_EQ(console.lines().back().text, "Stopping device");
    // Polled because the streams are counted from outside, in the server's own listing, which may
    // change a little after the stop returns.
    EXPECT_TRUE(eventually([] { return source_outputs() == 0; })) << "a record stream is still open";
}

}  // namespace
}  // namespace ostrelle
