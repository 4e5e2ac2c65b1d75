// Stored objects on disk. Each object's file name is the SHA-256 of its bucket and name, so an object
// name never becomes a file-system path. Any thread: metadata files are replaced atomically by rename,
// and `m_mutex` orders writers of the same store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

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
    Result<void> prepare();

    // Moves `data_file` (inside the store's staging folder) into place and writes fresh metadata. An
    // object that is replaced keeps its download tokens, so addresses handed out before still work.
    Result<nlohmann::json> commit(const std::string& bucket, const std::string& name,
                                  const std::filesystem::path& data_file, const nlohmann::json& client_metadata,
                                  const std::string& uploader);
    std::optional<StoredObject> find(const std::string& bucket, const std::string& name) const;
    Result<bool> remove(const std::string& bucket, const std::string& name);
    Result<nlohmann::json> update_metadata(const std::string& bucket, const std::string& name,
                                           const nlohmann::json& changes);

    // A fresh file for bytes on their way in.
    std::filesystem::path staging_file() const;

private:
    std::filesystem::path object_base(const std::string& bucket, const std::string& name) const;
    Result<void> write_metadata(const std::filesystem::path& file, const nlohmann::json& metadata,
                                const std::string& uploader);

    std::filesystem::path m_root;
    std::mutex m_mutex;
};

}  // namespace ostrelle::service
