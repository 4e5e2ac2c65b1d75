/*
 * Turns the JSON text of a release feed into a FeedRelease for one platform. parse_feed reads text
 * through text_field, picks the platform's entry and decodes the signature, so the caller gets
 * minisign text ready for verify_minisign. Bad input comes back as an error result, and no
 * signature is checked here.
 */
#include "updater/feed.h"

#include <nlohmann/json.hpp>

#include "updater/minisign.h"

namespace ostrelle::plugins {
namespace {

using Json = nlohmann::json;

// JSON null counts as absent: an optional field then gives an empty string and a required one an
// error. A value of another type fails even when optional, so "notes": null is accepted but
// "notes": 5 is not.
Result<std::string> text_field(const Json& object, const char* key, bool required) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required) return make_error(std::string("the feed has no \"") + key + "\"");
        return std::string();
    }
    if (!found->is_string()) return make_error(std::string("the feed's \"") + key + "\" is not text");
    return found->get<std::string>();
}

}  // namespace

std::string_view current_platform_key() {
#if defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__APPLE__) && defined(__aarch64__)
    return "darwin-aarch64";
#else
    return "unknown";
#endif
}

Result<FeedRelease> parse_feed(std::string_view json_text, std::string_view platform_key) {
    Json feed = Json::parse(json_text, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return make_error("the feed is not a JSON object");
    FeedRelease release;
    release.raw_json = std::string(json_text);
    release.version_text = TRY(text_field(feed, "version", true));
    // Release feeds often write the version as a tag, "v1.0.6".
    std::string_view version_text = release.version_text;
    // Only the view loses the "v": "v1.0.6" is parsed as "1.0.6", while version_text keeps the tag
    // as the feed wrote it.
    if (version_text.starts_with('v')) version_text.remove_prefix(1);
    auto parsed = parse_semantic_version(version_text);
    if (!parsed) return make_error("the feed's " + parsed.error().message);
    release.version = parsed.value();
    release.notes = TRY(text_field(feed, "notes", false));
    release.date = TRY(text_field(feed, "pub_date", false));

    auto platforms = feed.find("platforms");
    if (platforms == feed.end() || !platforms->is_object()) return make_error("the feed has no \"platforms\"");
    auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end() || !entry->is_object()) {
        return make_error("the feed offers no build for " + std::string(platform_key));
    }
    auto url = TRY(text_field(*entry, "url", true));
    auto signature = TRY(text_field(*entry, "signature", true));
    // This removes just the outer base64 layer; the key and signature lines inside the decoded
    // text are base64 themselves.
    auto signature_text = decode_base64(signature);
    if (!signature_text) return make_error("the feed's signature is not base64 text");
    release.url = url;
    release.signature = signature_text.value();
    return release;
}

}  // namespace ostrelle::plugins
