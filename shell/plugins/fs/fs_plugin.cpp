/*
 * Checks a page's path arguments against a scope and then queries, creates, lists or reads what
 * they name. A command first passes through checked_path, which turns `path` and `options.baseDir`
 * into a canonical path or an error; the file operation uses that returned path, not the page's
 * text. Whole-file reads share read_whole, while line reading is split over two calls: the first
 * opens a stream and returns a number, the second takes that number and advances the stream. The
 * open streams and the number counter are the state that changes between calls.
 */
#include "fs/fs_plugin.h"

#include <sstream>

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;
// Limit for whole-file reads, 67,108,864 bytes; a file of exactly that size still passes. Line
// readers do not use it, as they hold one line at a time.
constexpr std::uintmax_t kMaxReadBytes = 64u * 1024 * 1024;
// These names must match the keys of AppFolders::variables(): a pattern whose variable has no
// entry there is dropped when the scope is expanded.
const char* const kFolderVariables[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};

Error refused(std::string_view command, const fs::path& path) {
    return make_error("forbidden path: " + path.string() + " (fs|" + std::string(command) +
                      " is limited to its scope)");
}

Error failed(std::string_view action, const fs::path& path, const std::error_code& error) {
    return make_error("Failed to " + std::string(action) + " " + path.string() + ": " + error.message());
}

// Absent options, or options that are not an object, read as an empty object, so callers can look
// up keys without a check. The result refers into `args` or to the static object, so it must not
// outlive `args`.
const Json& options_of(const Json& args) {
    static const Json empty = Json::object();
    auto found = args.find("options");
    return found != args.end() && found->is_object() ? *found : empty;
}

}  // namespace

PathVariables AppFolders::variables() const {
    return {{"$APPCONFIG", config},
            {"$APPDATA", data},
            {"$APPLOCALDATA", local_data},
            {"$APPCACHE", cache},
            {"$APPLOG", log}};
}

PatternList default_read_scope() {
    PatternList scope;
    for (const char* folder : kFolderVariables) {
        scope.allow.push_back(folder);
        scope.allow.push_back(std::string(folder) + "/**");
    }
    return scope;
}

// The single star stops at a slash, so "$APPDATA/logs" may be created by default but
// "$APPDATA/logs/old" needs a granted scope, even with `recursive`.
PatternList default_create_scope() {
    PatternList scope;
    for (const char* folder : kFolderVariables) {
        scope.allow.push_back(folder);
        scope.allow.push_back(std::string(folder) + "/*");
    }
    return scope;
}

// m_variables is built from m_folders, not from the moved-from parameter, so m_folders must stay
// declared before it in the class.
FsPlugin::FsPlugin(AppFolders folders, BaseDirectoryResolver base_directories)
    : m_folders(std::move(folders)),
      m_variables(m_folders.variables()),
      m_base_directories(std::move(base_directories)) {}

// The order matters: join with the base, canonicalise, then compare with the scope. With base
// /home/u/data, the path "../x" becomes /home/u/x and is judged as that, not as something under
// the base.
Result<fs::path> FsPlugin::checked_path(const Json& args, const PatternList& scope, std::string_view command) {
    auto path_arg = args.find("path");
    if (path_arg == args.end() || !path_arg->is_string() || path_arg->get<std::string>().empty()) {
        return make_error("invalid args `path` for command `" + std::string(command) + "`: a path is required");
    }
    fs::path path = path_arg->get<std::string>();
    const Json& options = options_of(args);
    // A `baseDir` that is not an integer is ignored. A relative path then stays relative,
    // canonical_path rejects it, and the caller gets the refusal.
    if (auto base = options.find("baseDir"); base != options.end() && base->is_number_integer()) {
        auto folder = m_base_directories ? m_base_directories(base->get<std::int64_t>()) : std::nullopt;
        if (!folder) return make_error("unknown base directory " + base->dump());
        if (path.is_absolute()) return refused(command, path);  // an absolute path would escape its base
        path = *folder / path;
    }
    auto canonical = canonical_path(path);
    if (!canonical) return refused(command, path);
    if (!path_in_scope(scope, m_variables, canonical.value())) return refused(command, path);
    return canonical;
}

// Uses the granted scope alone, without the default read scope, so an empty grant refuses even the
// application's own folders.
Result<Json> FsPlugin::exists(const Json& args, const PatternList& scope) {
    auto path = TRY(checked_path(args, scope, "exists"));
    std::error_code error;
    bool present = fs::exists(path, error);
    // A missing path is an answer, false, and not a failure; other errors, such as an unreadable
    // parent folder, are reported.
    if (error && error != std::errc::no_such_file_or_directory) return failed("check", path, error);
    return Json(present);
}

Result<Json> FsPlugin::mkdir(const Json& args, const PatternList& scope) {
    // Merging adds the granted deny patterns too, and since deny wins they also restrict the
    // default folders.
    auto path = TRY(checked_path(args, PatternList(default_create_scope()).merge(scope), "mkdir"));
    const Json& options = options_of(args);
    bool recursive = options.value("recursive", false);
    std::error_code error;
    if (recursive) {
        // With `recursive`, missing parents are created and an existing folder counts as success.
        fs::create_directories(path, error);
    } else if (!fs::create_directory(path, error) && !error) {
        // create_directory returns false without an error when the folder is already there; the
        // plain form turns that into a failure.
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) return failed("create", path, error);
    return Json(nullptr);
}

Result<Json> FsPlugin::read_dir(const Json& args, const PatternList& scope) {
    auto path = TRY(checked_path(args, PatternList(default_read_scope()).merge(scope), "read_dir"));
    std::error_code error;
    Json entries = Json::array();
    // The error_code forms keep the iterator from throwing. A failure midway ends the loop, and
    // the entries gathered so far are discarded for the error below.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // isDirectory and isFile follow a link while isSymlink looks at the link itself, so a link
        // to a folder reports both isDirectory and isSymlink. A dangling link reports false for
        // the first two.
        entries.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", it->is_directory(ignored)},
                           {"isFile", it->is_regular_file(ignored)},
                           {"isSymlink", it->is_symlink(ignored)}});
    }
    if (error) return failed("read", path, error);
    return entries;
}

// `command` is passed through so that a refusal names the command the page called.
Result<std::string> FsPlugin::read_whole(const Json& args, const PatternList& scope, std::string_view command) {
    auto path = TRY(checked_path(args, PatternList(default_read_scope()).merge(scope), command));
    std::error_code error;
    // The size is tested before any content is loaded; a folder fails here, since it has no file
    // size.
    auto size = fs::file_size(path, error);
    if (error) return failed("read", path, error);
    if (size > kMaxReadBytes) return make_error("Failed to read " + path.string() + ": the file is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("Failed to read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Result<Json> FsPlugin::read_file(const Json& args, const PatternList& scope) {
    auto bytes = TRY(read_whole(args, scope, "read_file"));
    Json out = Json::array();
    // The unsigned type matters: byte 0xFF becomes 255 in the array, where a signed char would
    // give -1.
    for (unsigned char byte : bytes) out.push_back(byte);
    return out;
}

Result<Json> FsPlugin::read_text_file(const Json& args, const PatternList& scope) {
    auto text = TRY(read_whole(args, scope, "read_text_file"));
    return Json(text);
}

Result<Json> FsPlugin::read_text_file_lines(const Json& args, const PatternList& scope) {
    auto path = TRY(checked_path(args, PatternList(default_read_scope()).merge(scope), "read_text_file_lines"));
    auto reader = std::make_unique<std::ifstream>(path);
    if (!*reader) return make_error("Failed to open " + path.string());
    // The file is opened before the lock is taken, so a slow open does not hold up other readers.
    // Numbers count up from 1 and are not reused.
    std::lock_guard lock(m_mutex);
    std::int64_t rid = m_next_rid++;
    m_line_readers.emplace(rid, std::move(reader));
    return Json(rid);
}

// Takes no scope, because the path was checked when the reader was opened.
Result<Json> FsPlugin::read_text_file_lines_next(const Json& args) {
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer()) {
        return make_error("invalid args `rid` for command `read_text_file_lines_next`");
    }
    // Held through the read as well, so two calls for one reader cannot use its stream at once.
    std::lock_guard lock(m_mutex);
    auto found = m_line_readers.find(rid->get<std::int64_t>());
    if (found == m_line_readers.end()) return make_error("no open line reader " + rid->dump());
    std::string line;
    // "a\n\nb" gives "a", "", "b" and then null: an empty line is an empty string, and a last line
    // without a newline is still returned. After the null the number is unknown, and another call
    // is an error.
    if (std::getline(*found->second, line)) return Json(line);
    m_line_readers.erase(found);
    return Json(nullptr);
}

}  // namespace ostrelle::plugins
