/*
 * Validates URLs and paths and starts a desktop program on them. open_url checks syntax, then
 * scope, and only then calls run_handler; reveal_item_in_dir resolves the path and passes its
 * parent folder to the same function. run_handler tries the commands in order through
 * spawn_detached until one starts. Success means a handler was started, not that it managed to
 * open anything.
 */
#include "opener/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "opener/external_links_script.h"

// Passed to the spawn call, so the handler inherits this process's environment.
extern char** environ;

namespace ostrelle::plugins {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale.
bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// The spawn result tells whether the program exists; the child is reaped off-thread so it never
// lingers as a zombie while the command returns at once.
Result<void> spawn_detached(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    // The pointers refer into `argv`, which must stay unchanged until the spawn returns. The
    // const_cast only fits the C signature.
    for (const auto& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    pid_t child = 0;
    int status = ::posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
    // posix_spawnp returns its error number instead of setting errno.
    if (status != 0) return make_error(argv[0] + ": " + std::strerror(status));
    // `child` is captured by value because the thread outlives this call; waitpid is repeated when
    // a signal interrupts it.
    std::thread([child] {
        int ignored = 0;
        while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

const std::string_view kExternalLinksScript = kExternalLinksScriptText;

// "mailto:a" passes with its colon at 6; ":a", "a" and "1a:b" fail. As the first character must be
// a letter, an accepted URL cannot start with "-" and be taken for an option by the handler.
Result<void> check_url_syntax(std::string_view url) {
    auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return make_error("\"" + std::string(url) + "\" is not a URL");
    for (std::size_t i = 0; i < colon; ++i) {
        if (!is_scheme_char(url[i]) || (i == 0 && !std::isalpha(static_cast<unsigned char>(url[i])))) {
            return make_error("\"" + std::string(url) + "\" is not a URL");
        }
    }
    for (char c : url) {
        // The cast keeps bytes above 0x7f, as in UTF-8 text, from comparing as negative and being
        // refused.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return make_error("the URL holds a blank or control character");
    }
    return {};
}

Result<void> check_open_url(std::string_view url, const PatternList& scope) {
    TRY(check_url_syntax(url));
    if (!url_in_scope(scope, url)) return make_error("Not allowed to open url " + std::string(url));
    return {};
}

std::vector<HandlerCommand> default_handlers() { return {{{"xdg-open"}}, {{"gio", "open"}}}; }

// Falls through to the next handler only when a program cannot be started; one that starts and
// then fails still counts as success. If none starts, the last error is returned, and an empty
// list gives the initial one.
Result<void> run_handler(const std::vector<HandlerCommand>& handlers, const std::string& argument) {
    Error last = make_error("no handler is configured");
    for (const auto& handler : handlers) {
        auto argv = handler.argv_prefix;
        argv.push_back(argument);
        auto started = spawn_detached(argv);
        if (started) return started;
        last = started.error();
    }
    return last;
}

Result<void> open_url(std::string_view url, const PatternList& scope, const std::string* with) {
    if (with) return make_error("Failed to open url: opening with another program is not supported");
    TRY(check_open_url(url, scope));
    auto opened = run_handler(default_handlers(), std::string(url));
    if (!opened) return make_error("Failed to open url: " + opened.error().message);
    return {};
}

// Links are resolved first, so a link shows the folder of its target. "/a/b/c.txt" opens "/a/b",
// and "/a/b/" opens "/a", because canonical_path drops the trailing slash.
Result<void> reveal_item_in_dir(const std::filesystem::path& path) {
    auto resolved = canonical_path(path);
    if (!resolved) return make_error("Failed to reveal item: " + resolved.error().message);
    std::error_code error;
    if (!std::filesystem::exists(resolved.value(), error)) {
        return make_error("Failed to reveal item: \"" + path.string() + "\" does not exist");
    }
    auto opened = run_handler(default_handlers(), resolved.value().parent_path().string());
    if (!opened) return make_error("Failed to reveal item: " + opened.error().message);
    return {};
}

}  // namespace ostrelle::plugins
