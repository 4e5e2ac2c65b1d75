#include "storage_service.h"

#include <charconv>
#include <fstream>
#include <iostream>

#include "codec.h"
#include "durable_file.h"
#include "http_common.h"
#include "json_reader.h"
#include "media_type.h"
#include "multipart.h"
#include "storage_rules.h"

namespace ostrelle::service {

namespace {

using nlohmann::json;

void reply_error(httplib::Response& res, int status, const std::string& message) {
    reply_json(res, status, {{"error", {{"code", status}, {"message", message}}}});
}

// The SDK turns a 403 into "storage/unauthorized"; every refusal answers with it.
void refuse(httplib::Response& res, const std::string& reason) {
    std::cerr << "storage: refused: " << reason << '\n';
    reply_error(res, 403, "Permission denied. " + reason);
}

// A write that did not reach the disk: logged with its cause, answered without the server's paths.
// A full disk answers 402, which the SDK reports at once as "storage/quota-exceeded" (a 5xx it retries
// for minutes and then reports as a retry limit); the body says what happened. Any other fault is a 500.
void reply_write_failure(httplib::Response& res, const WriteError& error, const std::string& outcome) {
    std::cerr << "storage: " << error.message << '\n';
    if (error.fault == WriteFault::DiskFull) {
        return reply_error(
            res, 402, "The storage disk is full: " + outcome + ". Free space on the service's disk and try again.");
    }
    reply_error(res, 500, "A write to the storage disk failed: " + outcome + ".");
}

constexpr const char* kNotStored = "the object was not stored";

void discard(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// A header's unsigned number, if it is one.
std::optional<std::uint64_t> declared_number(const httplib::Request& req, const char* name) {
    const std::string text = req.get_header_value(name);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A header's unsigned number; absent or malformed reads as zero.
std::uint64_t header_number(const httplib::Request& req, const char* name) {
    return declared_number(req, name).value_or(0);
}

// The declared type, reduced to the one type the object is stored and served with; a type that is no
// text is dropped, so the store's default applies.
void normalise_content_type(json& metadata) {
    const auto type = metadata.find("contentType");
    if (type == metadata.end()) return;
    if (type->is_string()) *type = stored_content_type(type->get<std::string>());
    else metadata.erase(type);
}

// A metadata change sets the fields it names to texts or removes them with null; "metadata" (the custom
// metadata) is an object whose keys it merges, or null.
Result<void> check_metadata_change(const json& changes) {
    for (const char* key :
         {"contentType", "cacheControl", "contentDisposition", "contentEncoding", "contentLanguage"}) {
        const auto field = changes.find(key);
        if (field != changes.end() && !field->is_string() && !field->is_null())
            return make_error(std::string(key) + " must be a text or null");
    }
    const auto custom = changes.find("metadata");
    if (custom != changes.end() && !custom->is_object() && !custom->is_null())
        return make_error("metadata must be an object or null");
    return {};
}

bool has_token(const StoredObject& object, std::string_view token) {
    const std::string tokens = object.metadata.value("downloadTokens", "");
    std::size_t start = 0;
    while (start <= tokens.size()) {
        std::size_t comma = tokens.find(',', start);
        if (comma == std::string::npos) comma = tokens.size();
        if (equal_secret(std::string_view(tokens).substr(start, comma - start), token)) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

StorageService::StorageService(const Settings& settings, Membership& members)
    : m_settings(settings),
      m_members(members),
      m_verifier(settings.project_id, settings.auth_port),
      m_store(settings.data_dir / "storage") {}

void StorageService::install(httplib::Server& server) {
    server.set_payload_max_length(kMaxObjectBytes + 1024 * 1024);
    one_request_per_connection(server);
    // Refuse an oversized body before reading it, in the form the SDK reports as a rules refusal.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const BodyHeaders body = judge_body_headers(req, kMaxObjectBytes + 1024 * 1024);
        if (body == BodyHeaders::Fine) return httplib::Server::HandlerResponse::Unhandled;
        if (body == BodyHeaders::TooLarge) refuse(res, "the object is larger than 100 MB");
        else reply_error(res, body_refusal_status(body), "A request body needs a valid Content-Length");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post(R"(/v0/b/([^/]+)/o)", [this](const auto& req, auto& res) { upload(req, res); });
    server.Post(R"(/upload/resumable/([0-9a-f-]+))",
                [this](const auto& req, auto& res) { continue_resumable(req, res); });
    server.Put(R"(/upload/resumable/([0-9a-f-]+))",
               [this](const auto& req, auto& res) { continue_resumable(req, res); });
    server.Get(R"(/v0/b/([^/]+)/o/(.+))", [this](const auto& req, auto& res) { read_object(req, res); });
    server.Delete(R"(/v0/b/([^/]+)/o/(.+))", [this](const auto& req, auto& res) { delete_object(req, res); });
    server.Patch(R"(/v0/b/([^/]+)/o/(.+))", [this](const auto& req, auto& res) { patch_object(req, res); });
}

bool StorageService::served_bucket(const std::string& bucket, httplib::Response& res) {
    if (bucket == m_settings.bucket) return true;
    refuse(res, "this server keeps only the bucket " + m_settings.bucket);
    return false;
}

std::optional<std::string> StorageService::caller_uid(const httplib::Request& req) const {
    if (!req.has_header("Authorization")) return std::nullopt;
    auto caller = m_verifier.verify(req.get_header_value("Authorization"));
    if (!caller) {
        std::cerr << "storage: ID token not accepted: " << caller.error().message << '\n';
        return std::nullopt;
    }
    return caller.value().uid;
}

// The caller's uid when the rules let it write the object; otherwise the refusal is already in res.
std::optional<std::string> StorageService::allowed_writer(const std::optional<std::string>& uid,
                                                          const std::string& bucket, const std::string& name,
                                                          std::uint64_t size, httplib::Response& res) {
    RuleDecision decision = check_write(uid, name, size, m_members);
    if (decision.verdict == Verdict::Allowed && uid) {
        if (const auto existing = m_store.find(bucket, name))
            decision = check_replace(*uid, name, existing->uploader, m_members);
        if (decision.verdict == Verdict::Allowed) return uid;
    }
    if (decision.verdict == Verdict::BadName) reply_error(res, 400, "Invalid object name");
    else refuse(res, decision.reason);
    return std::nullopt;
}

// Whether the object may be stored with the type in `metadata` (already normalised); otherwise the
// refusal is already in res.
bool StorageService::allowed_type(const std::string& name, const nlohmann::json& metadata, httplib::Response& res) {
    const auto type = metadata.find("contentType");
    const std::string stored =
        type != metadata.end() && type->is_string() ? type->get<std::string>() : stored_content_type("");
    const RuleDecision decision = check_content_type(name, stored);
    if (decision.verdict == Verdict::Allowed) return true;
    refuse(res, decision.reason);
    return false;
}

void StorageService::upload(const httplib::Request& req, httplib::Response& res) {
    const std::string bucket = req.matches[1];
    if (!served_bucket(bucket, res)) return;
    const std::string name = req.get_param_value("name");
    const auto uid = caller_uid(req);
    const std::string protocol = req.get_header_value("X-Goog-Upload-Protocol");
    if (protocol == "resumable") return start_resumable(req, res, bucket, name, uid);
    if (protocol == "multipart" || req.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
        return multipart_upload(req, res, bucket, name, uid);
    }
    reply_error(res, 400, "Unsupported upload protocol");
}

void StorageService::multipart_upload(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                                      const std::string& name, const std::optional<std::string>& uid) {
    auto boundary = multipart_boundary(req.get_header_value("Content-Type"));
    if (!boundary) return reply_error(res, 400, boundary.error().message);
    auto parts = parse_multipart(req.body, boundary.value());
    if (!parts) return reply_error(res, 400, parts.error().message);
    if (parts.value().size() != 2)
        return reply_error(res, 400, "A multipart upload has a metadata part and a data part");
    auto read = read_json(parts.value()[0].body, "The upload metadata");
    if (!read) return reply_error(res, 400, read.error().message);
    json metadata = std::move(read.value());
    if (!metadata.is_object()) return reply_error(res, 400, "Upload metadata is not a JSON object");
    const std::string object_name = name.empty() ? metadata.value("name", "") : name;
    const std::string_view data = parts.value()[1].body;
    if (!allowed_writer(uid, bucket, object_name, data.size(), res)) return;
    if (!metadata.contains("contentType") && !parts.value()[1].content_type.empty()) {
        metadata["contentType"] = parts.value()[1].content_type;
    }
    normalise_content_type(metadata);
    if (!allowed_type(object_name, metadata, res)) return;
    const auto staging = m_store.staging_file();
    if (auto written = write_new_file(staging, data); !written)
        return reply_write_failure(res, written.error(), kNotStored);
    std::lock_guard write_lock(m_write_mutex);
    // Asked again: another caller may have stored the object since.
    const auto writer = allowed_writer(uid, bucket, object_name, data.size(), res);
    if (!writer) return discard(staging);
    auto stored = m_store.commit(bucket, object_name, staging, metadata, *writer);
    if (!stored) return reply_write_failure(res, stored.error(), kNotStored);
    reply_json(res, 200, stored.value());
}

void StorageService::start_resumable(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                                     const std::string& name, const std::optional<std::string>& uid) {
    if (req.get_header_value("X-Goog-Upload-Command") != "start")
        return reply_error(res, 400, "Expected an upload start");
    auto read = req.body.empty() ? Result<json>(json::object()) : read_json(req.body, "The upload metadata");
    if (!read) return reply_error(res, 400, read.error().message);
    json metadata = std::move(read.value());
    if (!metadata.is_object()) return reply_error(res, 400, "Upload metadata is not a JSON object");
    const std::string object_name = name.empty() ? metadata.value("name", "") : name;
    const auto declared = declared_number(req, "X-Goog-Upload-Header-Content-Length");
    const auto writer = allowed_writer(uid, bucket, object_name, declared.value_or(0), res);
    if (!writer) return;
    if (!metadata.contains("contentType") && req.has_header("X-Goog-Upload-Header-Content-Type")) {
        metadata["contentType"] = req.get_header_value("X-Goog-Upload-Header-Content-Type");
    }
    normalise_content_type(metadata);
    if (!allowed_type(object_name, metadata, res)) return;
    // The staging file comes with the first bytes, so a start that is never continued leaves nothing.
    UploadSession session{bucket, object_name, *writer, metadata, declared, 0, m_store.staging_file()};
    const std::string id = random_uuid();
    {
        std::lock_guard lock(m_mutex);
        m_sessions.emplace(id, std::move(session));
    }
    res.set_header("X-Goog-Upload-Status", "active");
    res.set_header("X-Goog-Upload-URL", "http://" + m_settings.public_host + ":" +
                                            std::to_string(m_settings.storage_port) + "/upload/resumable/" + id);
    res.set_header("X-Goog-Upload-Chunk-Granularity", "262144");
    reply_json(res, 200, json::object());
}

void StorageService::continue_resumable(const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::string command = req.get_header_value("X-Goog-Upload-Command");
    std::unique_lock lock(m_mutex);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return reply_error(res, 404, "Upload session not found");
    UploadSession& session = found->second;
    // Only the caller who started the session may add to it.
    const auto uid = caller_uid(req);
    if (!uid || *uid != session.uid) return refuse(res, "the upload belongs to another caller");
    if (command == "query") {
        res.set_header("X-Goog-Upload-Status", "active");
        res.set_header("X-Goog-Upload-Size-Received", std::to_string(session.received));
        return reply_json(res, 200, json::object());
    }
    if (command == "cancel") {
        discard(session.data_file);
        m_sessions.erase(found);
        return reply_json(res, 200, json::object());
    }
    if (command.find("upload") != std::string::npos) {
        if (header_number(req, "X-Goog-Upload-Offset") != session.received)
            return reply_error(res, 400, "Upload offset does not match");
        if (session.received + req.body.size() > max_object_bytes(session.name)) {
            discard(session.data_file);
            m_sessions.erase(found);
            return refuse(res, "the object is larger than its folder allows");
        }
        if (session.expected_size && session.received + req.body.size() > *session.expected_size) {
            discard(session.data_file);
            m_sessions.erase(found);
            return reply_error(res, 400, "More bytes than the upload declared");
        }
        if (auto written = append_to_file(session.data_file, req.body); !written) {
            // The file now holds an unknown part of the chunk, so the upload cannot go on.
            discard(session.data_file);
            m_sessions.erase(found);
            return reply_write_failure(res, written.error(), kNotStored);
        }
        session.received += req.body.size();
    }
    if (command.find("finalize") == std::string::npos) {
        res.set_header("X-Goog-Upload-Status", "active");
        res.set_header("X-Goog-Upload-Size-Received", std::to_string(session.received));
        return reply_json(res, 200, json::object());
    }
    UploadSession done = std::move(session);
    m_sessions.erase(found);
    lock.unlock();
    // A short upload would be stored as a cut-off file that looks complete.
    if (done.expected_size && done.received != *done.expected_size) {
        discard(done.data_file);
        return reply_error(res, 400,
                           "The upload received " + std::to_string(done.received) + " bytes but declared " +
                               std::to_string(*done.expected_size));
    }
    // An empty upload brings no bytes that would have made its file.
    std::error_code error;
    auto flushed = std::filesystem::exists(done.data_file, error) ? flush_file(done.data_file)
                                                                  : write_new_file(done.data_file, {});
    if (!flushed) {
        discard(done.data_file);
        return reply_write_failure(res, flushed.error(), kNotStored);
    }
    std::lock_guard write_lock(m_write_mutex);
    if (!allowed_writer(done.uid, done.bucket, done.name, done.received, res)) return discard(done.data_file);
    auto stored = m_store.commit(done.bucket, done.name, done.data_file, done.metadata, done.uid);
    if (!stored) return reply_write_failure(res, stored.error(), kNotStored);
    res.set_header("X-Goog-Upload-Status", "final");
    reply_json(res, 200, stored.value());
}

void StorageService::read_object(const httplib::Request& req, httplib::Response& res) {
    const std::string bucket = req.matches[1];
    if (!served_bucket(bucket, res)) return;
    const std::string name = req.matches[2];
    const bool media = req.get_param_value("alt") == "media";
    const std::string token = req.get_param_value("token");
    const auto object = m_store.find(bucket, name);
    // A valid download token is the grant; otherwise the rules decide, before existence is revealed.
    if (!(media && object && !token.empty() && has_token(*object, token))) {
        const RuleDecision decision = check_read(caller_uid(req), name, m_members);
        if (decision.verdict == Verdict::BadName) return reply_error(res, 400, "Invalid object name");
        if (decision.verdict != Verdict::Allowed) return refuse(res, decision.reason);
    }
    if (!object) return reply_error(res, 404, "Not Found.  Could not get object");
    if (media) return send_media(req, res, *object);
    reply_json(res, 200, object->metadata);
}

// Works around cpp-httplib 0.11, which does not clamp a range's end to the content length and writes
// "/0" as the total of multi-range parts: we cut the range ourselves and clear the library's parsed copy.
// The request object is the library's own non-const one, handed to handlers as const. Can go once the
// packaged library clamps ranges itself.
static void take_over_ranges(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

void StorageService::send_media(const httplib::Request& req, httplib::Response& res, const StoredObject& object) {
    // Reduced again, for objects stored before types were reduced on upload.
    const auto type_field = object.metadata.find("contentType");
    const std::string content_type = stored_content_type(
        type_field != object.metadata.end() && type_field->is_string() ? type_field->get<std::string>() : "");
    const auto disposition = object.metadata.find("contentDisposition");
    const bool inline_allowed = shown_inline(content_type);
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Disposition", !inline_allowed ? std::string("attachment")
                                          : disposition != object.metadata.end() && disposition->is_string()
                                              ? disposition->get<std::string>()
                                              : std::string("inline"));
    res.set_header("ETag", "\"" + object.metadata.value("etag", "") + "\"");
    take_over_ranges(req);
    const RangeRequest range = parse_byte_range(req.get_header_value("Range"), object.size);
    if (range.kind == RangeKind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(object.size));
        return;
    }
    ByteRange served{0, object.size};
    res.status = 200;
    if (range.kind == RangeKind::Partial) {
        served = range.range;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(served.offset) + "-" +
                                            std::to_string(served.offset + served.length - 1) + "/" +
                                            std::to_string(object.size));
    }
    auto file = std::make_shared<std::ifstream>(object.data_file, std::ios::binary);
    if (!*file) return reply_error(res, 500, "Failed to open the stored object");
    res.set_content_provider(
        served.length, content_type,
        [file, start = served.offset](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
            file->seekg(static_cast<std::streamoff>(start + offset));
            file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = file->gcount();
            if (got <= 0) return false;
            return sink.write(buffer.data(), static_cast<std::size_t>(got));
        });
}

void StorageService::delete_object(const httplib::Request& req, httplib::Response& res) {
    const std::string bucket = req.matches[1];
    if (!served_bucket(bucket, res)) return;
    const std::string name = req.matches[2];
    std::lock_guard write_lock(m_write_mutex);
    if (!allowed_writer(caller_uid(req), bucket, name, 0, res)) return;
    auto removed = m_store.remove(bucket, name);
    if (!removed) return reply_write_failure(res, removed.error(), "the object was not deleted");
    if (!removed.value()) return reply_error(res, 404, "Not Found");
    res.status = 204;
}

void StorageService::patch_object(const httplib::Request& req, httplib::Response& res) {
    const std::string bucket = req.matches[1];
    if (!served_bucket(bucket, res)) return;
    const std::string name = req.matches[2];
    std::lock_guard write_lock(m_write_mutex);
    if (!allowed_writer(caller_uid(req), bucket, name, 0, res)) return;
    auto changes = read_json(req.body, "The metadata");
    if (!changes) return reply_error(res, 400, changes.error().message);
    if (!changes.value().is_object()) return reply_error(res, 400, "Metadata is not a JSON object");
    if (auto checked = check_metadata_change(changes.value()); !checked)
        return reply_error(res, 400, checked.error().message);
    json& change = changes.value();
    // A new type is reduced as on upload; a removed one is judged as the type the object is then served with.
    if (const auto type = change.find("contentType"); type != change.end() && type->is_string())
        *type = stored_content_type(type->get<std::string>());
    if (change.contains("contentType") && !allowed_type(name, change, res)) return;
    auto updated = m_store.update_metadata(bucket, name, change);
    if (!updated) return reply_error(res, 404, "Not Found");
    if (!*updated) return reply_write_failure(res, updated->error(), "the metadata was not changed");
    reply_json(res, 200, updated->value());
}

}  // namespace ostrelle::service
