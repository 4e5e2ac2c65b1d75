// The program with the fixture pages as its assets. After the setup step it logs which shared
// states are registered ("E2E-STATES {...}"), and it emits "e2e-native" every 200 ms from a worker
// thread, so the page can see a native event arrive the way "audio_chunk" does.
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "application/application.h"
#include "log/log.h"
#include "microphone_audio.h"
#include "program.h"
#include "shared_states.h"
#include "shell_fixture_assets.h"
#include "system_audio_processing.h"

namespace {

void report_states(ostrelle::shell::App& app) {
    auto& states = app.states();
    auto transcribe = states.try_get<ostrelle::TranscribeState>();
    nlohmann::json seen = {
        {"recording", states.try_get<ostrelle::Guarded<ostrelle::RecordingState>>() != nullptr},
        {"recorder", states.try_get<ostrelle::Guarded<ostrelle::AudioRecorder>>() != nullptr},
        {"transcribe", transcribe != nullptr},
        {"pipelineRunning", transcribe && !transcribe->emitter.is_finished() && !transcribe->aggregator.is_finished() &&
                                !transcribe->worker.is_finished()},
        {"serviceKeyLength", transcribe ? transcribe->service.service_key_length() : 0}};
    ostrelle::log::logger("e2e")->info("E2E-STATES {}", seen.dump());
}

}  // namespace

// Characters a script or a JSON reader could mistake, a key that an object literal would take as the
// prototype, and byte values as an "audio_chunk" carries them: the page must get all of it as data.
constexpr const char* kNativePayload =
    R"({"from":"native","text":"\" \\ \u2028 é ✓ </script> ${x}","__proto__":{"kept":"as data"},"bytes":[0,79,255]})";

int main() {
    ostrelle::run_program(ostrelle::serve_from(ostrelle::shell_fixture_assets()), [](ostrelle::shell::App& app) {
        report_states(app);
        std::thread([handle = app.handle()] {
            for (;;) {
                (void)handle->emit("e2e-native", kNativePayload);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }).detach();
    });
}
