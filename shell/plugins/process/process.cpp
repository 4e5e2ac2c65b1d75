/*
 * Restarts the program by replacing the process image with the file now at its path.
 * restart_program finds that path and the original arguments through /proc, then hands both to
 * exec_program; every failure before or at the exec leaves this process running and comes back as
 * an error.
 */
#include "process/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrelle::plugins {

// The kernel separates arguments with NUL bytes: "app\0\0-v\0" gives "app", "" and "-v", so empty
// arguments keep their position. Text without a final NUL is taken up to its end.
Result<std::vector<std::string>> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return make_error("cannot read this process's arguments");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (arguments.empty()) return make_error("this process has no arguments");
    return arguments;
}

// execv needs the null terminator and does not search PATH, so `program` must be a usable path.
Result<void> exec_program(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (const auto& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    return make_error("Failed to restart: " + program.string() + ": " + std::strerror(errno));
}

Result<void> restart_program() {
    std::error_code error;
    // After an install the link names the replaced file as deleted; the path itself holds the new one.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return make_error("Failed to restart: cannot find the running program: " + error.message());
    std::string text = program.string();
    constexpr std::string_view kDeleted = " (deleted)";
    // "/opt/app (deleted)" becomes "/opt/app".
    if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
    auto arguments = own_arguments();
    if (!arguments) return make_error("Failed to restart: " + arguments.error().message);
    return exec_program(text, arguments.value());
}

}  // namespace ostrelle::plugins
