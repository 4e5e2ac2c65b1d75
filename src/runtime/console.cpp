#include "console.h"

#include <cstdio>

namespace ostrelle::runtime {
namespace {

// One fwrite per line: stdio locks the stream for the call, so lines stay whole.
void write_line(std::FILE* stream, std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

class StandardConsole final : public Console {
public:
    void out(std::string_view line) override { write_line(stdout, line); }
    void err(std::string_view line) override { write_line(stderr, line); }
};

}  // namespace

Console& standard_console() {
    static StandardConsole console;
    return console;
}

}  // namespace ostrelle::runtime
