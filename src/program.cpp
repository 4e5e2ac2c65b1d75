/*
 * Brings the application up and ends the process itself. run_program registers the plugins,
 * attaches the setup step and the command table, builds the context on its own thread, then builds
 * the app and runs its event loop. Plugins come first, so a launch that only hands over its links
 * ends before a context is built. Fatal errors and the normal end both leave through end_process.
 */
#include "program.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_commands.h"
#include "application/application.h"
#include "dirs/app_dirs.h"
#include "log/log.h"
#include "log_outputs/log_plugin.h"
#include "page_policy/page_policy.h"
#include "plugins.h"

namespace ostrelle {
namespace {

constexpr int kFatalStatus = 101;
// The failure text in build_context_on_large_stack spells this size out as 8MiB, so change both
// together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::string_view kAssetLogTarget = "ostrelle_shell::assets";

[[noreturn]] void end_process(int status) {
    // _Exit runs no exit handlers and need not flush stdio, so output still buffered could be lost
    // without these calls.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(stdout);
    std::fflush(stderr);
    // The pipeline's tasks are never joined; ending here keeps static teardown from racing them.
    std::_Exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "ostrelle: fatal: %s\n", message.c_str());
    end_process(kFatalStatus);
}

// Shared by pointer with the context thread. It lives on the starting thread's stack, which works
// because that thread joins before it returns; result stays empty until build_context has
// returned.
struct ContextJob {
    AssetServer assets;
    std::optional<Result<AppContext>> result;
};

void* build_context_thread(void* job_ptr) {
    auto* job = static_cast<ContextJob*>(job_ptr);
    pthread_setname_np(pthread_self(), "new-gen-context");
    job->result.emplace(build_context(std::move(job->assets)));
    return nullptr;
}

// The context is built on a thread with a large stack and joined at once.
AppContext build_context_on_large_stack(AssetServer assets) {
    ContextJob job{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t thread;
    int created = pthread_create(&thread, &attributes, build_context_thread, &job);
    pthread_attr_destroy(&attributes);
    // pthread_create returns its error number instead of setting errno, so the text is made from
    // created.
    if (created != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    // The join also makes the thread's write to job.result visible here, so no lock is needed.
    pthread_join(thread, nullptr);
    if (!job.result || !job.result->ok()) {
        std::fprintf(stderr, "failed to create the generated context: %s\n",
                     job.result ? job.result->error().message.c_str() : "the thread ended early");
        end_process(kFatalStatus);
    }
    return std::move(*job.result).value();
}

// Plugins start in this order. A launch that handed its links to the running instance ends here,
// before it opens a window of its own.
void register_plugins(shell::Builder& builder) {
    auto deep_link = plugins::make_deep_link_plugin();
    if (!deep_link) fatal("error while running application: " + deep_link.error().message);
    auto& own_instance = deep_link.value();
    // Success with an empty value is the hand-over case and ends with status 0; an error was
    // already fatal above.
    if (!own_instance) end_process(0);
    builder.plugin(plugins::make_process_plugin());
    builder.plugin(plugins::make_updater_plugin());
    builder.plugin(plugins::make_opener_plugin());
    builder.plugin(std::move(*own_instance));
    builder.plugin(plugins::make_fs_plugin());
    builder.plugin(shell::make_log_plugin(shell::app_log_dir()));
}

}  // namespace

// The returned callable keeps a reference to table, so the table must outlive every copy of it.
AssetServer serve_from(const AssetTable& table) {
    return [&table](std::string_view request_path, std::string_view origin) {
        // The lines carry the decoded request path: a "%0A" in it must not start a forged record.
        auto debug_log = [](std::string_view line) {
            log::logger(kAssetLogTarget)->debug("{}", log::escape_control_characters(line));
        };
        AssetResponse response = serve_asset(table, request_path, origin, debug_log);
        shell::add_page_policy(response, table, shell::configured_origins());
        return response;
    };
}

void run_program(AssetServer assets, std::function<void(shell::App&)> after_setup) {
    shell::Builder builder;
    register_plugins(builder);
    builder.setup([after_setup = std::move(after_setup)](shell::App& app) -> Result<void> {
        auto done = setup_shared_states(app);
        // after_setup is optional and is skipped when the setup step failed; the step's own result
        // is returned either way.
        if (done && after_setup) after_setup(app);
        return done;
    });
    builder.invoke_handler(app_command_table()).task_spawner(command_task_spawner());
    AppContext context = build_context_on_large_stack(std::move(assets));
    auto app = builder.build(std::move(context));
    if (!app) fatal("error while running application: " + app.error().message);
    auto ran = app.value()->run();
    if (!ran) fatal("error while running application: " + ran.error().message);
    end_process(0);
}

}  // namespace ostrelle
