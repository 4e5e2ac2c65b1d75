// The path plugin: base directories by number, and pure path operations on text.
#include <filesystem>

#include "core_plugins/core_plugins.h"
#include "dirs/app_dirs.h"

namespace ostrelle::shell {
namespace {

namespace fs = std::filesystem;

using PathBody = Result<Json> (*)(const CommandRequest&);

// Reads "paths" as a list of strings. The first element of another type fails the whole call, so
// callers never work on a partly read list; an empty array is accepted and gives an empty list.
Result<std::vector<std::string>> paths_arg(const Json& args, std::string_view command) {
    auto paths = TRY(json_arg(args, "paths", command));
    std::vector<std::string> out;
    if (!paths.is_array()) {
        return make_error("invalid args `paths` for command `" + std::string(command) + "`: expected an array");
    }
    for (const auto& item : paths) {
        if (!item.is_string()) {
            return make_error("invalid args `paths` for command `" + std::string(command) + "`: expected strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Works on the text alone: the disk is not read and symbolic links are not followed. "a/b/../c/"
// becomes "a/c/" and then loses its last slash, giving "a/c". The size test keeps the root "/"
// whole, and empty text becomes ".".
std::string normalized(const fs::path& path) {
    auto text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.empty() ? "." : text;
}

Result<Json> resolve_directory(const CommandRequest& request) {
    auto directory = TRY(integer_arg(request.args, "directory", "resolve_directory"));
    // The number must be checked before the cast, since it comes straight from the page.
    // BaseDirectory counts from 1 and template_dir is its last entry, so 1 to 23 pass; an entry
    // added after template_dir would be refused here until this bound changes.
    if (directory < 1 || directory > static_cast<int>(BaseDirectory::template_dir)) {
        return make_error("unknown base directory " + std::to_string(directory));
    }
    auto base = resolve_base_directory(static_cast<BaseDirectory>(directory));
    if (!base) return make_error("unknown path");
    fs::path path = *base;
    auto sub = request.args.find("path");
    // "path" is optional: when it is missing, not a string or empty, the reply is the base
    // directory itself.
    if (sub != request.args.end() && sub->is_string() && !sub->get<std::string>().empty()) {
        path /= sub->get<std::string>();
    }
    return Json(normalized(path));
}

Result<Json> resolve(const CommandRequest& request) {
    auto paths = TRY(paths_arg(request.args, "resolve"));
    // Starting from the working directory makes the result absolute. An absolute part replaces all
    // that came before it: from "/home/u", the parts "a", "/b", "c" give "/b/c".
    fs::path path = fs::current_path();
    for (const auto& part : paths) path /= part;
    return Json(normalized(path));
}

Result<Json> join(const CommandRequest& request) {
    auto paths = TRY(paths_arg(request.args, "join"));
    // Unlike resolve, this starts from an empty path, so relative parts stay relative: "a", "../b"
    // gives "b", and an empty array gives ".".
    fs::path path;
    for (const auto& part : paths) path /= part;
    return Json(normalized(path));
}

Result<Json> normalize(const CommandRequest& request) {
    auto path = TRY(string_arg(request.args, "path", "normalize"));
    return Json(normalized(path));
}

Result<Json> dirname(const CommandRequest& request) {
    auto path = TRY(string_arg(request.args, "path", "dirname"));
    // Normalizing first drops a trailing slash, which parent_path would otherwise take for an
    // empty last name: "/a/b/" gives "/a". A bare name such as "file" has no parent and is an
    // error, while "/" is its own parent.
    auto parent = fs::path(normalized(path)).parent_path();
    if (parent.empty()) return make_error("Couldn't get the parent directory");
    return Json(parent.string());
}

Result<Json> extname(const CommandRequest& request) {
    auto path = TRY(string_arg(request.args, "path", "extname"));
    // Only the last extension counts: "a.tar.gz" gives "gz". A leading dot does not start an
    // extension, so ".profile" is an error. The text found begins with its dot, which is why one
    // character can be cut below.
    auto extension = fs::path(path).extension().string();
    if (extension.empty()) return make_error("Couldn't get the extension of the file");
    return Json(extension.substr(1));
}

Result<Json> basename(const CommandRequest& request) {
    auto path = TRY(string_arg(request.args, "path", "basename"));
    auto name = fs::path(normalized(path)).filename().string();
    auto ext = request.args.find("ext");
    if (ext != request.args.end() && ext->is_string()) {
        auto suffix = ext->get<std::string>();
        // The name must be longer than the suffix, so a file called just ".txt" keeps its name
        // when ext is ".txt", while "/a/b.txt" gives "b".
        if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
        }
    }
    return Json(name);
}

Result<Json> is_absolute(const CommandRequest& request) {
    auto path = TRY(string_arg(request.args, "path", "is_absolute"));
    return Json(fs::path(path).is_absolute());
}

}  // namespace

CommandTable path_commands() {
    CommandTable table;
    const std::pair<const char*, PathBody> bodies[] = {{"resolve_directory", resolve_directory},
                                                       {"resolve", resolve},
                                                       {"normalize", normalize},
                                                       {"join", join},
                                                       {"dirname", dirname},
                                                       {"extname", extname},
                                                       {"basename", basename},
                                                       {"is_absolute", is_absolute}};
    for (const auto& [name, body] : bodies) table.add(name, {RunsOn::runtime, body});
    return table;
}

}  // namespace ostrelle::shell
