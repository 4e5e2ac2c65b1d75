#include "settings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <string_view>

namespace ostrelle::service {

namespace {

using nlohmann::json;

// Reads `object[key]` into `target` when present and of the target's type.
template <typename T>
void read_if_present(const json& object, const char* key, T& target) {
    if (!object.is_object()) return;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    // A string fills a std::string or a std::filesystem::path alike.
    if constexpr (std::is_same_v<T, int>) {
        if (found->is_number_integer()) target = found->get<int>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (found->is_number()) target = found->get<double>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (found->is_boolean()) target = found->get<bool>();
    } else {
        if (found->is_string()) target = found->get<std::string>();
    }
}

const json& section(const json& root, const char* name) {
    static const json empty = json::object();
    const auto found = root.find(name);
    return found != root.end() && found->is_object() ? *found : empty;
}

Result<int> parse_port(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return make_error("Invalid port: " + std::string(text));
    }
    return port;
}

}  // namespace

Result<Settings> load_settings(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return make_error("Failed to open settings file: " + file.string());
    const json root = json::parse(in, nullptr, false);
    if (!root.is_object()) return make_error("Failed to read settings file: not a JSON object: " + file.string());
    Settings settings;
    read_if_present(root, "projectId", settings.project_id);
    // The bucket the web client and the callables name unless the settings name another.
    settings.bucket = settings.project_id + ".appspot.com";
    read_if_present(section(root, "storage"), "bucket", settings.bucket);
    // Ports sit together under "ports", as the emulators' settings file keeps them.
    read_if_present(section(root, "ports"), "storage", settings.storage_port);
    read_if_present(section(root, "ports"), "ai", settings.ai_port);
    read_if_present(section(root, "ports"), "search", settings.search_port);
    read_if_present(section(root, "ports"), "auth", settings.auth_port);
    read_if_present(section(root, "ai"), "signature", settings.ai_signature);
    read_if_present(section(root, "ai"), "toolMarkers", settings.ai_tool_markers);
    read_if_present(section(root, "search"), "parentKey", settings.search_parent_key);
    read_if_present(section(root, "search"), "adminKey", settings.search_admin_key);
    read_if_present(root, "database", settings.database);
    read_if_present(section(root, "speech"), "engine", settings.speech_engine);
    read_if_present(section(root, "speech"), "modelDir", settings.speech_model_dir);
    read_if_present(section(root, "speech"), "decoders", settings.speech_decoders);
    read_if_present(section(root, "speech"), "replySeconds", settings.speech_reply_seconds);
    read_if_present(root, "dataDir", settings.data_dir);
    if (settings.ai_signature.empty() || settings.search_parent_key.empty() || settings.search_admin_key.empty()) {
        return make_error("Settings file lacks ai.signature, search.parentKey or search.adminKey");
    }
    return settings;
}

// Flags come as "--name=value" or as "--name value".
Result<void> apply_flags(Settings& settings, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag.substr(0, 2) != "--") return make_error("Unknown argument: " + std::string(flag));
        std::string_view name = flag.substr(2);
        std::string_view value;
        if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return make_error("Flag without a value: " + std::string(flag));
        }
        int* port = name == "storage-port"  ? &settings.storage_port
                    : name == "ai-port"     ? &settings.ai_port
                    : name == "search-port" ? &settings.search_port
                    : name == "auth-port"   ? &settings.auth_port
                                            : nullptr;
        if (port) {
            auto parsed = parse_port(value);
            if (!parsed) return parsed.error();
            *port = parsed.value();
        } else if (name == "data-dir") {
            settings.data_dir = std::string(value);
        } else if (name == "database") {
            settings.database = std::string(value);
        } else if (name != "settings") {
            return make_error("Unknown flag: --" + std::string(name));
        }
    }
    return {};
}

}  // namespace ostrelle::service
