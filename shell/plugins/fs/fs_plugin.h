// The file-system plugin's logic for the commands pages are granted: read the application's own
// folders, create them, and `exists` within the command scope. Writes, removals, renames and opens are
// not offered at all.
//
// Every path is made absolute (from `options.baseDir` when relative), canonicalised (links resolved,
// ".." folded) and checked against the scope before any file is touched, and the operation then runs
// on the canonical path. Any thread; open line readers are guarded by m_mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/result.h"
#include "scope/scope.h"

namespace ostrelle::plugins {

using Json = nlohmann::json;

struct AppFolders {
    std::filesystem::path config, data, local_data, cache, log;
    // "$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG".
    PathVariables variables() const;
};

// The default set's own scopes: reads reach everything inside the folders, creation the folders and
// their direct entries.
PatternList default_read_scope();
PatternList default_create_scope();

// Maps a page's `baseDir` number to a folder; nothing for an unknown number.
using BaseDirectoryResolver = std::function<std::optional<std::filesystem::path>(std::int64_t)>;

class FsPlugin {
public:
    FsPlugin(AppFolders folders, BaseDirectoryResolver base_directories);

    // Each takes the command's arguments ({path, options}) and the scope granted on top of the default set.
    Result<Json> exists(const Json& args, const PatternList& scope);
    Result<Json> mkdir(const Json& args, const PatternList& scope);
    Result<Json> read_dir(const Json& args, const PatternList& scope);
    Result<Json> read_file(const Json& args, const PatternList& scope);
    Result<Json> read_text_file(const Json& args, const PatternList& scope);
    Result<Json> read_text_file_lines(const Json& args, const PatternList& scope);
    // {rid}: the next line, or null at the end (the reader is then closed).
    Result<Json> read_text_file_lines_next(const Json& args);

private:
    Result<std::filesystem::path> checked_path(const Json& args, const PatternList& scope, std::string_view command);
    Result<std::string> read_whole(const Json& args, const PatternList& scope, std::string_view command);

    AppFolders m_folders;
    PathVariables m_variables;
    BaseDirectoryResolver m_base_directories;
    std::mutex m_mutex;
    std::map<std::int64_t, std::unique_ptr<std::ifstream>> m_line_readers;  // guarded by m_mutex
    std::int64_t m_next_rid = 1;                                            // guarded by m_mutex
};

}  // namespace ostrelle::plugins
