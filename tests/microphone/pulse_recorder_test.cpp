// The recorder against a real PulseAudio server (tests/suites/20-audio.sh starts it with
// scripts/pulse.sh): speech played into the test microphone's feed comes back as chunks.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "chunk/ogg_reader.h"
#include "microphone_audio.h"
#include "test_support.h"

namespace ostrelle {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::RecordingAppHandle;

// Playback goes to this sink; its monitor is also the master of the source loaded in the
// lost-device test.
constexpr const char* kFeedSink = "ostrelle_mic_feed";

using testing::run;
using testing::run_output;

// The speech file and its length are made once and shared by the suite, while each test gets its
// own app handle and log capture. A test starts a recorder on app, plays or waits, stops it and
// then reads the events back through chunks().
class PulseRecorder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Checked first so that a missing server gives this hint and not a chain of failures
        // further on.
        ASSERT_EQ(run("pactl info > /dev/null 2>&1"), 0)
            << "PulseAudio is not reachable; start it with scripts/pulse.sh start (PULSE_RUNTIME_PATH)";
        speech = std::filesystem::temp_directory_path() / "ostrelle-speech.wav";
        ASSERT_EQ(run("espeak-ng -w " + speech.string() +
                      " 'Hello team. The meeting starts now. First item: the release plan for next week.'"),
                  0);
        // soxi -D prints the length in seconds, which later bounds how much audio must come back.
        speech_seconds = std::stod(run_output("soxi -D " + speech.string()));
        // Segments last at most three seconds, so longer speech cannot fit into one chunk.
        ASSERT_GT(speech_seconds, 3.0);
    }

    // paplay returns once the file has been played, so a caller's wait afterwards starts at the
    // end of the speech.
    void play_speech() { ASSERT_EQ(run("paplay --device=" + std::string(kFeedSink) + " " + speech.string()), 0); }

    struct Chunk {
        testing::DecodedAudio audio;
        std::string source;
    };
    // Parses each event's payload and decodes its audio. Decoding errors are kept in the chunk, so
    // the calling test decides how to report them.
    std::vector<Chunk> chunks() const {
        std::vector<Chunk> out;
        for (const auto& event : app->events()) {
            EXPECT_EQ(event.event, "audio_chunk");
            auto payload = testing::parse_chunk_payload(event.payload);
            out.push_back({testing::decode_ogg(payload.chunk), payload.source});
        }
        return out;
    }

    static inline std::filesystem::path speech;
    static inline double speech_seconds = 0;
    // Shared with the recorder, which emits into it while the test keeps access to the events
    // after the recorder has stopped.
    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    LogCapture logs;
};

TEST_F(PulseRecorder, ListsSourcesButNotMonitors) {
    auto list = AudioRecorder::list_input_devices();
    ASSERT_TRUE(list.ok()) << list.error().message;
    std::vector<std::string> names;
    for (const auto& device : list.value()) names.push_back(device.name);
    // The order counts too, and the system audio entry comes last, where its id is checked. An
    // exact list also shows that no monitor source slips in.
    EXPECT_EQ(names, (std::vector<std::string>{"Test Microphone", "Float Microphone", "Wide Microphone",
                                               "Deep Microphone", "Byte Microphone", "System Audio"}));
    EXPECT_EQ(list.value().back().id, "system:default");
}

TEST_F(PulseRecorder, SpeechComesBackAsDecodableMicChunks) {
    struct Case {
        const char* device;
        int channels;
        long rate;
    };
    // s32, s24 and u8 sources record too: the server converts them to a format the recorder reads.
    for (Case c :
         {Case{"Test Microphone", 1, 48000}, Case{"Float Microphone", 2, 44100}, Case{"Wide Microphone", 1, 48000},
          Case{"Deep Microphone", 2, 48000}, Case{"Byte Microphone", 1, 48000}}) {
        // A new handle for each device, so that chunks from the previous one are not counted
        // again.
        app = std::make_shared<RecordingAppHandle>();
        AudioRecorder recorder(app);
        auto started = recorder.start_recording(c.device);
        ASSERT_TRUE(started.ok()) << c.device << ": " << started.error().message;
        play_speech();
        std::this_thread::sleep_for(3500ms);  // the last segment ends by a pause or the timer
        // Stopping comes before the events are read, after the wait has given the last segment
        // time to end.
        ASSERT_TRUE(recorder.stop_recording().ok());

        auto received = chunks();
        ASSERT_FALSE(received.empty()) << c.device;
        double seconds = 0;
        double sounding_seconds = 0;
        for (const auto& chunk : received) {
            EXPECT_EQ(chunk.source, "mic");
            ASSERT_EQ(chunk.audio.error, "") << c.device;
            EXPECT_EQ(chunk.audio.channels, c.channels);
            EXPECT_EQ(chunk.audio.sample_rate, c.rate);
            EXPECT_GT(chunk.audio.samples.size(), 0u);
            // The limit counts samples over all channels, not frames. For the 44100 Hz stereo
            // source it is 132,300 samples, or 66,150 frames, which is 1.5 s of sound; a mono
            // source reaches the full 3 s.
            EXPECT_LE(chunk.audio.samples.size(), static_cast<std::size_t>(c.rate * 3)) << "one segment at most";
            double energy = 0;
            for (float sample : chunk.audio.samples) energy += double(sample) * sample;
            // Divides by the channels as well, since the samples are interleaved.
            double chunk_seconds = double(chunk.audio.samples.size()) / double(c.rate * c.channels);
            seconds += chunk_seconds;
            // A silent stretch that fills the buffer before the timer runs out is sent unchecked.
            if (std::sqrt(energy / double(chunk.audio.samples.size())) > 0.01) sounding_seconds += chunk_seconds;
        }
        // Judged by chunks whose root mean square exceeds 0.01, so silent ones do not help to
        // reach the target. The 60 percent leave room for pauses and segments that were not sent.
        EXPECT_GE(sounding_seconds, speech_seconds * 0.6) << c.device;
        // Speech with its short pauses is sent; the silence around it is not.
        EXPECT_LE(seconds, speech_seconds + 6.0) << c.device;
    }
}

TEST_F(PulseRecorder, TenSecondsOfSilenceEmitNothing) {
    AudioRecorder recorder(app);
    ASSERT_TRUE(recorder.start_recording("Test Microphone").ok());
    // Ten seconds hold three full segments of three seconds, which explains the count expected
    // below.
    std::this_thread::sleep_for(10s);
    ASSERT_TRUE(recorder.stop_recording().ok());
    EXPECT_TRUE(app->events().empty());
    // The timer ended three silent segments: samples did flow.
    EXPECT_GE(logs.count("Skipping silent audio chunk"), 3);
}

TEST_F(PulseRecorder, ALostDeviceIsReportedAndOneStopEndsIdle) {
    // pactl prints the index of the new module, which is needed to unload it again; empty output
    // means that loading failed.
    std::string module = run_output(
        "pactl load-module module-remap-source source_name=ostrelle_mic_lost master=ostrelle_mic_feed.monitor "
        "source_properties=device.description=Lost_Microphone");
    ASSERT_FALSE(module.empty());
    AudioRecorder recorder(app);
    ASSERT_TRUE(recorder.start_recording("Lost_Microphone").ok());
    // Removes the source while the recorder is reading from it.
    ASSERT_EQ(run("pactl unload-module " + module), 0);
    bool reported = false;
    // The error arrives asynchronously, so the log is polled every 50 ms for up to 2.5 s, ending
    // as soon as the message is seen.
    for (int i = 0; i < 50 && !reported; ++i) {
        std::this_thread::sleep_for(50ms);
        for (const auto& record : logs.records()) {
            // The text after the prefix comes from the failure itself and is not compared.
            reported |= record.level == "error" && record.message.starts_with("An error occurred on stream: ");
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(recorder.is_recording()) << "the recorder keeps the stream until it is stopped";
    // The stream stopped when its device went; pausing it has nothing left to do and succeeds.
    auto stopped = recorder.stop_recording();
    EXPECT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_FALSE(recorder.is_recording());
    // One stop must be enough and must report success a single time, although the stream had
    // already ended.
    EXPECT_EQ(logs.count("Recording stopped successfully"), 1);
}

}  // namespace
}  // namespace ostrelle
