#include "object_store.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "codec.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

std::string iso_now() {
    const auto now = std::chrono::system_clock::now();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string file_md5(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return md5_base64(bytes);
}

// The uploader is kept in the metadata file beside the resource, never in what the client reads.
constexpr const char* kUploaderKey = "x-ostrelle-uploader";

std::string string_or(const json& object, const char* key, std::string fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

}  // namespace

ObjectStore::ObjectStore(std::filesystem::path root) : m_root(std::move(root)) {}

Result<void> ObjectStore::prepare() {
    std::error_code error;
    std::filesystem::create_directories(m_root / "objects", error);
    std::filesystem::create_directories(m_root / "staging", error);
    if (error) return make_error("Failed to create storage folders under " + m_root.string() + ": " + error.message());
    return {};
}

std::filesystem::path ObjectStore::staging_file() const { return m_root / "staging" / random_uuid(); }

std::filesystem::path ObjectStore::object_base(const std::string& bucket, const std::string& name) const {
    return m_root / "objects" / sha256_hex(bucket + '\n' + name);
}

Result<void> ObjectStore::write_metadata(const std::filesystem::path& file, const json& metadata,
                                         const std::string& uploader) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    json stored = metadata;
    if (!uploader.empty()) stored[kUploaderKey] = uploader;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << stored.dump();
        if (!out) return make_error("Failed to write object metadata");
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) return make_error("Failed to store object metadata: " + error.message());
    return {};
}

Result<json> ObjectStore::commit(const std::string& bucket, const std::string& name,
                                 const std::filesystem::path& data_file, const json& client_metadata,
                                 const std::string& uploader) {
    std::lock_guard lock(m_mutex);
    const auto base = object_base(bucket, name);
    const auto replaced = find(bucket, name);
    std::error_code error;
    const auto size = std::filesystem::file_size(data_file, error);
    if (error) return make_error("Failed to read the uploaded bytes: " + error.message());
    const std::string now = iso_now();
    const auto generation =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    json metadata = {
        {"kind", "storage#object"},
        {"name", name},
        {"bucket", bucket},
        {"generation", std::to_string(generation)},
        {"metageneration", "1"},
        {"contentType", string_or(client_metadata, "contentType", "application/octet-stream")},
        {"timeCreated", now},
        {"updated", now},
        {"storageClass", "STANDARD"},
        {"size", std::to_string(size)},
        {"md5Hash", file_md5(data_file)},
        {"contentEncoding", string_or(client_metadata, "contentEncoding", "identity")},
        {"contentDisposition", string_or(client_metadata, "contentDisposition", "inline")},
        {"etag", random_uuid()},
        {"downloadTokens", replaced ? string_or(replaced->metadata, "downloadTokens", random_uuid()) : random_uuid()},
        {"metadata", client_metadata.value("metadata", json::object())}};
    if (client_metadata.contains("cacheControl")) metadata["cacheControl"] = client_metadata["cacheControl"];
    if (client_metadata.contains("contentLanguage")) metadata["contentLanguage"] = client_metadata["contentLanguage"];
    std::filesystem::rename(data_file, base.string() + ".bin", error);
    if (error) return make_error("Failed to store the object: " + error.message());
    if (auto written = write_metadata(base.string() + ".json", metadata, uploader); !written) return written.error();
    return metadata;
}

std::optional<StoredObject> ObjectStore::find(const std::string& bucket, const std::string& name) const {
    const auto base = object_base(bucket, name);
    std::ifstream in(base.string() + ".json", std::ios::binary);
    if (!in) return std::nullopt;
    json metadata = json::parse(in, nullptr, false);
    if (!metadata.is_object() || metadata.value("name", "") != name) return std::nullopt;
    std::string uploader = string_or(metadata, kUploaderKey, {});
    metadata.erase(kUploaderKey);
    std::error_code error;
    const auto size = std::filesystem::file_size(base.string() + ".bin", error);
    if (error) return std::nullopt;
    return StoredObject{std::move(metadata), base.string() + ".bin", size, std::move(uploader)};
}

Result<bool> ObjectStore::remove(const std::string& bucket, const std::string& name) {
    std::lock_guard lock(m_mutex);
    const auto base = object_base(bucket, name);
    std::error_code error;
    const bool existed = std::filesystem::remove(base.string() + ".json", error);
    std::filesystem::remove(base.string() + ".bin", error);
    if (error) return make_error("Failed to delete the object: " + error.message());
    return existed;
}

Result<json> ObjectStore::update_metadata(const std::string& bucket, const std::string& name, const json& changes) {
    auto found = find(bucket, name);
    if (!found) return make_error("not found");
    std::lock_guard lock(m_mutex);
    json metadata = found->metadata;
    for (const char* key :
         {"contentType", "cacheControl", "contentDisposition", "contentEncoding", "contentLanguage"}) {
        if (changes.contains(key) && changes[key].is_string()) metadata[key] = changes[key];
    }
    if (changes.contains("metadata") && changes["metadata"].is_object()) metadata["metadata"] = changes["metadata"];
    metadata["metageneration"] = std::to_string(std::stoll(metadata.value("metageneration", "1")) + 1);
    metadata["updated"] = iso_now();
    if (auto written = write_metadata(object_base(bucket, name).string() + ".json", metadata, found->uploader);
        !written) {
        return written.error();
    }
    return metadata;
}

}  // namespace ostrelle::service
