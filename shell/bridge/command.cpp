#include "bridge/command.h"

namespace ostrelle::shell {
namespace {

Error invalid_args(std::string_view key, std::string_view command, std::string_view why) {
    return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                      "`: " + std::string(why));
}

Result<const Json*> find_arg(const Json& args, std::string_view key, std::string_view command) {
    if (!args.is_object()) return invalid_args(key, command, "the arguments are not an object");
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) {
        return invalid_args(key, command,
                            "command " + std::string(command) + " missing required key " + std::string(key));
    }
    return &*it;
}

}  // namespace

bool CommandTable::add(std::string name, Command command) {
    return m_commands.emplace(std::move(name), std::move(command)).second;
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = m_commands.find(name);
    return it == m_commands.end() ? nullptr : &it->second;
}

Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command) {
    auto value = TRY(find_arg(args, key, command));
    if (!value->is_string()) {
        return invalid_args(key, command, "expected a string, got " + std::string(value->type_name()));
    }
    return value->get<std::string>();
}

Result<std::int64_t> integer_arg(const Json& args, std::string_view key, std::string_view command) {
    auto value = TRY(find_arg(args, key, command));
    if (!value->is_number_integer()) {
        return invalid_args(key, command, "expected an integer, got " + std::string(value->type_name()));
    }
    return value->get<std::int64_t>();
}

Result<Json> json_arg(const Json& args, std::string_view key, std::string_view command) {
    auto value = TRY(find_arg(args, key, command));
    return *value;
}

}  // namespace ostrelle::shell
