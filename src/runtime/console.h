// Where the pipeline writes its plain diagnostic lines: standard output and standard error.
//
// Each call writes one whole line (the line break is added), so lines from different
// tasks never interleave. Thread contract: any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelle::runtime {

class Console {
public:
    virtual ~Console() = default;
    virtual void out(std::string_view line) = 0;
    virtual void err(std::string_view line) = 0;
};

// The process's standard output and standard error, flushed after every line.
Console& standard_console();

// Keeps every line with its stream, for tests. Guarded by m_mutex.
class RecordingConsole final : public Console {
public:
    struct Line {
        bool is_error;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    void out(std::string_view line) override { add(false, line); }
    void err(std::string_view line) override { add(true, line); }
    std::vector<Line> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void add(bool is_error, std::string_view line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(Line{is_error, std::string(line)});
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

}  // namespace ostrelle::runtime
