// The program with the fixture pages as its assets. It also emits "e2e-native" every 200 ms from a
// worker thread, so the page can see a native event arrive the way "audio_chunk" does.
#include <chrono>
#include <thread>

#include "application/application.h"
#include "asset_table.h"
#include "program.h"
#include "shell_fixture_assets.h"

int main() {
    auto serve = [](std::string_view path, std::string_view origin) {
        auto answer = ostrelle::serve_asset(ostrelle::shell_fixture_assets(), path, origin);
        return ostrelle::PageResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
    };
    ostrelle::run_program(serve, [](ostrelle::shell::App& app) {
        std::thread([handle = app.handle()] {
            for (;;) {
                (void)handle->emit("e2e-native", R"({"from":"native"})");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }).detach();
    });
}
