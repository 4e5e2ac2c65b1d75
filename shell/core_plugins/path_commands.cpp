// The path plugin: base directories by number, and pure path operations on text.
#include <filesystem>

#include "core_plugins/core_plugins.h"
#include "dirs/app_dirs.h"

namespace ostrelle::shell {
namespace {

namespace fs = std::filesystem;

using PathBody = Result<Json> (*)(const CommandRequest&);

Result<std::vector<std::string>> paths_arg(const Json& args, std::string_view command) {
    auto paths = json_arg(args, "paths", command);
    if (!paths) return paths.error();
    std::vector<std::string> out;
    if (!paths.value().is_array()) {
        return make_error("invalid args `paths` for command `" + std::string(command) + "`: expected an array");
    }
    for (const auto& item : paths.value()) {
        if (!item.is_string()) {
            return make_error("invalid args `paths` for command `" + std::string(command) + "`: expected strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string normalized(const fs::path& path) {
    auto text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.empty() ? "." : text;
}

Result<Json> resolve_directory(const CommandRequest& request) {
    auto directory = integer_arg(request.args, "directory", "resolve_directory");
    if (!directory) return directory.error();
    if (directory.value() < 1 || directory.value() > static_cast<int>(BaseDirectory::template_dir)) {
        return make_error("unknown base directory " + std::to_string(directory.value()));
    }
    auto base = resolve_base_directory(static_cast<BaseDirectory>(directory.value()));
    if (!base) return make_error("unknown path");
    fs::path path = *base;
    auto sub = request.args.find("path");
    if (sub != request.args.end() && sub->is_string() && !sub->get<std::string>().empty()) {
        path /= sub->get<std::string>();
    }
    return Json(normalized(path));
}

Result<Json> resolve(const CommandRequest& request) {
    auto paths = paths_arg(request.args, "resolve");
    if (!paths) return paths.error();
    fs::path path = fs::current_path();
    for (const auto& part : paths.value()) path /= part;
    return Json(normalized(path));
}

Result<Json> join(const CommandRequest& request) {
    auto paths = paths_arg(request.args, "join");
    if (!paths) return paths.error();
    fs::path path;
    for (const auto& part : paths.value()) path /= part;
    return Json(normalized(path));
}

Result<Json> normalize(const CommandRequest& request) {
    auto path = string_arg(request.args, "path", "normalize");
    if (!path) return path.error();
    return Json(normalized(path.value()));
}

Result<Json> dirname(const CommandRequest& request) {
    auto path = string_arg(request.args, "path", "dirname");
    if (!path) return path.error();
    auto parent = fs::path(normalized(path.value())).parent_path();
    if (parent.empty()) return make_error("Couldn't get the parent directory");
    return Json(parent.string());
}

Result<Json> extname(const CommandRequest& request) {
    auto path = string_arg(request.args, "path", "extname");
    if (!path) return path.error();
    auto extension = fs::path(path.value()).extension().string();
    if (extension.empty()) return make_error("Couldn't get the extension of the file");
    return Json(extension.substr(1));
}

Result<Json> basename(const CommandRequest& request) {
    auto path = string_arg(request.args, "path", "basename");
    if (!path) return path.error();
    auto name = fs::path(normalized(path.value())).filename().string();
    auto ext = request.args.find("ext");
    if (ext != request.args.end() && ext->is_string()) {
        auto suffix = ext->get<std::string>();
        if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
        }
    }
    return Json(name);
}

Result<Json> is_absolute(const CommandRequest& request) {
    auto path = string_arg(request.args, "path", "is_absolute");
    if (!path) return path.error();
    return Json(fs::path(path.value()).is_absolute());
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
