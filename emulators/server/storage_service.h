// The storage endpoint: the object upload (multipart and resumable), metadata and media download
// requests that the Firebase JS SDK sends to a storage emulator, with the organization rules enforced.
// Handlers run on the server's worker threads; resumable sessions are guarded by `m_mutex`, and each
// check of the right to replace an object is held together with the write by `m_write_mutex`.
#pragma once

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "id_token.h"
#include "membership.h"
#include "object_store.h"
#include "settings.h"

namespace ostrelle::service {

class StorageService {
public:
    StorageService(const Settings& settings, Membership& members);
    Result<void> prepare() { return m_store.prepare(); }
    void install(httplib::Server& server);

private:
    struct UploadSession {
        std::string bucket;
        std::string name;
        std::string uid;
        nlohmann::json metadata;
        std::optional<std::uint64_t> expected_size;  // absent when the start did not declare it
        std::uint64_t received = 0;
        std::filesystem::path data_file;
    };

    // Whether `bucket` is the one this server keeps; otherwise the refusal is already in res.
    bool served_bucket(const std::string& bucket, httplib::Response& res);
    std::optional<std::string> caller_uid(const httplib::Request& req) const;
    void upload(const httplib::Request& req, httplib::Response& res);
    void multipart_upload(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                          const std::string& name, const std::optional<std::string>& uid);
    void start_resumable(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                         const std::string& name, const std::optional<std::string>& uid);
    void continue_resumable(const httplib::Request& req, httplib::Response& res);
    void read_object(const httplib::Request& req, httplib::Response& res);
    void delete_object(const httplib::Request& req, httplib::Response& res);
    void patch_object(const httplib::Request& req, httplib::Response& res);
    void send_media(const httplib::Request& req, httplib::Response& res, const StoredObject& object);
    bool allowed_type(const std::string& name, const nlohmann::json& metadata, httplib::Response& res);
    std::optional<std::string> allowed_writer(const std::optional<std::string>& uid, const std::string& bucket,
                                              const std::string& name, std::uint64_t size, httplib::Response& res);

    const Settings& m_settings;
    Membership& m_members;
    IdTokenVerifier m_verifier;
    ObjectStore m_store;
    std::mutex m_mutex;
    std::map<std::string, UploadSession> m_sessions;  // guarded by m_mutex
    std::mutex m_write_mutex;                         // taken before m_mutex when both are held
};

}  // namespace ostrelle::service
