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

// The MD5 of a file of `size` bytes; a file that reads shorter failed to read.
Result<std::string> file_md5(const std::filesystem::path& file, std::uintmax_t size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return make_error("cannot open them");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size) return make_error("they read shorter than their size");
    return md5_base64(bytes);
}

// The uploader and the data file are kept in the metadata file beside the resource, never in what the
// client reads.
constexpr const char* kUploaderKey = "x-ostrelle-uploader";
constexpr const char* kDataKey = "x-ostrelle-data";

std::string string_or(const json& object, const char* key, std::string fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

// The data file a metadata file names: one of its object's own, or the one file of objects stored before
// metadata named it.
std::string data_name_of(const json& stored, const std::string& key) {
    const std::string name = string_or(stored, kDataKey, {});
    const bool own = name.size() > key.size() + 1 && name.compare(0, key.size() + 1, key + ".") == 0 &&
                     name.find('/') == std::string::npos;
    return own ? name : key + ".bin";
}

}  // namespace

ObjectStore::ObjectStore(std::filesystem::path root) : m_root(std::move(root)) {}

Result<void> ObjectStore::prepare() {
    std::error_code error;
    std::filesystem::create_directories(m_root / "objects", error);
    std::filesystem::create_directories(m_root / "staging", error);
    if (error) return make_error("Failed to create storage folders under " + m_root.string() + ": " + error.message());
    drop_unfinished_writes();
    return {};
}

// What is dropped is no object's, so a removal that fails only leaves it for the next start.
void ObjectStore::drop_unfinished_writes() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "staging", error))
        std::filesystem::remove(entry.path(), error);
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "objects", error)) {
        const std::string name = entry.path().filename().string();
        const std::string key = name.substr(0, name.find('.'));
        bool unused = name.find(".tmp") != std::string::npos;
        if (!unused && name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
            std::ifstream in(m_root / "objects" / (key + ".json"), std::ios::binary);
            const json stored = in ? json::parse(in, nullptr, false) : json();
            // A metadata file that cannot be read keeps every data file of its object.
            unused = !in || (stored.is_object() && data_name_of(stored, key) != name);
        }
        if (unused) std::filesystem::remove(entry.path(), error);
    }
}

std::filesystem::path ObjectStore::staging_file() const { return m_root / "staging" / random_uuid(); }

std::filesystem::path ObjectStore::object_base(const std::string& bucket, const std::string& name) const {
    return m_root / "objects" / sha256_hex(bucket + '\n' + name);
}

Written<> ObjectStore::write_metadata(const std::filesystem::path& file, const json& metadata,
                                      const std::string& uploader, const std::string& data_name) {
    json stored = metadata;
    if (!uploader.empty()) stored[kUploaderKey] = uploader;
    stored[kDataKey] = data_name;
    return replace_file(file, stored.dump());
}

Written<json> ObjectStore::commit(const std::string& bucket, const std::string& name,
                                  const std::filesystem::path& data_file, const json& client_metadata,
                                  const std::string& uploader) {
    std::lock_guard lock(m_mutex);
    const auto base = object_base(bucket, name);
    const auto replaced = find(bucket, name);
    std::error_code error;
    const auto size = std::filesystem::file_size(data_file, error);
    const auto md5 = error ? Result<std::string>(make_error(error.message())) : file_md5(data_file, size);
    if (!md5) {
        std::filesystem::remove(data_file, error);
        return WriteError{WriteFault::Failed, "Failed to read the uploaded bytes: " + md5.error().message};
    }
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
        {"md5Hash", md5.value()},
        {"contentEncoding", string_or(client_metadata, "contentEncoding", "identity")},
        {"contentDisposition", string_or(client_metadata, "contentDisposition", "inline")},
        {"etag", random_uuid()},
        {"downloadTokens", replaced ? string_or(replaced->metadata, "downloadTokens", random_uuid()) : random_uuid()},
        {"metadata", client_metadata.value("metadata", json::object())}};
    if (client_metadata.contains("cacheControl")) metadata["cacheControl"] = client_metadata["cacheControl"];
    if (client_metadata.contains("contentLanguage")) metadata["contentLanguage"] = client_metadata["contentLanguage"];
    // The new bytes get a file of their own; the object changes only with its metadata file.
    const std::string data_name = base.filename().string() + "." + random_uuid() + ".bin";
    const auto placed = base.parent_path() / data_name;
    if (auto moved = move_file(data_file, placed); !moved) {
        std::filesystem::remove(data_file, error);
        std::filesystem::remove(placed, error);
        return moved.error();
    }
    if (auto written = write_metadata(base.string() + ".json", metadata, uploader, data_name); !written) {
        // Kept only when the metadata file got into place and merely its folder failed to flush.
        const auto now_stored = find(bucket, name);
        if (!now_stored || now_stored->data_file != placed) std::filesystem::remove(placed, error);
        return written.error();
    }
    // Left behind when this fails, the old bytes are dropped at the next start.
    if (replaced && replaced->data_file != placed) std::filesystem::remove(replaced->data_file, error);
    return metadata;
}

std::optional<StoredObject> ObjectStore::find(const std::string& bucket, const std::string& name) const {
    const auto base = object_base(bucket, name);
    // A replacement removes the old data file once the new metadata is in place, so a data file gone
    // between the two reads means the metadata is to be read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::ifstream in(base.string() + ".json", std::ios::binary);
        if (!in) return std::nullopt;
        json metadata = json::parse(in, nullptr, false);
        if (!metadata.is_object() || metadata.value("name", "") != name) return std::nullopt;
        std::string uploader = string_or(metadata, kUploaderKey, {});
        const auto data_file = base.parent_path() / data_name_of(metadata, base.filename().string());
        metadata.erase(kUploaderKey);
        metadata.erase(kDataKey);
        std::error_code error;
        const auto size = std::filesystem::file_size(data_file, error);
        if (!error) return StoredObject{std::move(metadata), data_file, size, std::move(uploader)};
    }
    return std::nullopt;
}

Written<bool> ObjectStore::remove(const std::string& bucket, const std::string& name) {
    std::lock_guard lock(m_mutex);
    const auto found = find(bucket, name);
    // The metadata file is the object; its data file, left behind if this fails, goes at the next start.
    auto removed = remove_file(object_base(bucket, name).string() + ".json");
    if (!removed) return removed;
    std::error_code error;
    if (found) std::filesystem::remove(found->data_file, error);
    return found.has_value();
}

namespace {

// A text sets the field, null removes it.
void apply_change(json& target, const std::string& key, const json& change) {
    if (change.is_null()) target.erase(key);
    else target[key] = change;
}

}  // namespace

std::optional<Written<json>> ObjectStore::update_metadata(const std::string& bucket, const std::string& name,
                                                          const json& changes) {
    std::lock_guard lock(m_mutex);
    const auto found = find(bucket, name);
    if (!found) return std::nullopt;
    json metadata = found->metadata;
    for (const char* key :
         {"contentType", "cacheControl", "contentDisposition", "contentEncoding", "contentLanguage"}) {
        if (changes.contains(key)) apply_change(metadata, key, changes[key]);
    }
    if (const auto custom = changes.find("metadata"); custom != changes.end()) {
        json merged = custom->is_null() || !metadata["metadata"].is_object() ? json::object() : metadata["metadata"];
        if (custom->is_object()) {
            for (const auto& [key, value] : custom->items()) apply_change(merged, key, value);
        }
        metadata["metadata"] = std::move(merged);
    }
    metadata["metageneration"] = std::to_string(std::stoll(metadata.value("metageneration", "1")) + 1);
    metadata["updated"] = iso_now();
    const auto base = object_base(bucket, name);
    const std::string data_name = found->data_file.filename().string();
    if (auto written = write_metadata(base.string() + ".json", metadata, found->uploader, data_name); !written)
        return Written<json>(written.error());
    return Written<json>(std::move(metadata));
}

}  // namespace ostrelle::service
