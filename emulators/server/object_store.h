// Stored objects on disk. Each object's file names begin with the SHA-256 of its bucket and name, so an
// object name never becomes a file-system path. An object is its metadata file, which names its data
// file: new bytes go to a data file of their own, and the object changes only when the new metadata
// file is renamed over the old one, so a failed or interrupted write leaves the object as it was.
// Every write is flushed to the disk before it is answered. Any thread: `m_mutex` orders writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "durable_file.h"

namespace ostrelle::service {

struct StoredObject {
    nlohmann::json metadata;  // the resource the client reads; "size" and "downloadTokens" included
    std::filesystem::path data_file;
    std::uint64_t size = 0;
    std::string uploader;  // uid of who wrote the current bytes; empty for objects stored before it was kept
};

class ObjectStore {
public:
    explicit ObjectStore(std::filesystem::path root);
    // Makes the folders and drops what no object holds: staged bytes (no upload outlives a restart),
    // temporary files and data files of writes that did not finish.
    Result<void> prepare();

    // Moves `data_file` (inside the store's staging folder) into place and writes fresh metadata; the
    // staged file is used up either way. An object that is replaced keeps its download tokens, so
    // addresses handed out before still work.
    Written<nlohmann::json> commit(const std::string& bucket, const std::string& name,
                                   const std::filesystem::path& data_file, const nlohmann::json& client_metadata,
                                   const std::string& uploader);
    std::optional<StoredObject> find(const std::string& bucket, const std::string& name) const;
    Written<bool> remove(const std::string& bucket, const std::string& name);
    // Applies a metadata change already checked by the caller: a text sets a field, null removes it, and
    // "metadata" (the custom metadata) merges key by key, a null value removing its key. nullopt when
    // there is no such object.
    std::optional<Written<nlohmann::json>> update_metadata(const std::string& bucket, const std::string& name,
                                                           const nlohmann::json& changes);

    // A fresh file for bytes on their way in.
    std::filesystem::path staging_file() const;
    std::filesystem::path staging_folder() const { return m_root / "staging"; }

private:
    std::filesystem::path object_base(const std::string& bucket, const std::string& name) const;
    Written<> write_metadata(const std::filesystem::path& file, const nlohmann::json& metadata,
                             const std::string& uploader, const std::string& data_name);
    void drop_unfinished_writes();

    std::filesystem::path m_root;
    std::mutex m_mutex;
};

}  // namespace ostrelle::service
