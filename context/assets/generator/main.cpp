// ostrelle_asset_gen --dir DIR --source OUT.cpp --header OUT.h --symbol NAME [--quality Q]
// Writes the C++ source of an asset table holding every file under DIR.
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>

#include "asset_generator.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

int fail(const std::string& message) {
    std::fprintf(stderr, "ostrelle_asset_gen: %s\n", message.c_str());
    return 1;
}

int run(int argc, char** argv) {
    std::map<std::string, std::string> args{{"--quality", "11"}};
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--dir", "--source", "--header", "--symbol"}) {
        if (!args.contains(required)) return fail(std::string("missing ") + required);
    }
    ostrelle::GeneratorOptions options;
    const std::string& quality = args["--quality"];
    const auto parsed = std::from_chars(quality.data(), quality.data() + quality.size(), options.quality);
    if (parsed.ec != std::errc{} || parsed.ptr != quality.data() + quality.size() || options.quality < 0 ||
        options.quality > 11) {
        return fail("--quality must be 0 to 11");
    }
    auto files = ostrelle::collect_files(args["--dir"]);
    if (!files) return fail(files.error().message);
    auto built = ostrelle::build_table(std::move(files).value(), options);
    if (!built) return fail(built.error().message);
    const std::string header_name = std::filesystem::path(args["--header"]).filename().string();
    if (!write_file(args["--header"], ostrelle::emit_header(args["--symbol"])) ||
        !write_file(args["--source"], ostrelle::emit_source(*built.value(), args["--symbol"], header_name))) {
        return fail("Failed to write the generated files");
    }
    return 0;
}

}  // namespace

// A filesystem or allocation failure ends the build step with its message instead of an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
