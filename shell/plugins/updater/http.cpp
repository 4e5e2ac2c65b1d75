/*
 * Fetches a URL into memory with a libcurl easy handle, blocking until the transfer ends. http_get
 * keeps a Transfer on its stack, and curl passes each received piece to on_body, which enforces
 * the size cap, announces the start, stores the bytes and reports progress. The outcome is then
 * judged in order: cap exceeded, body cut short, any other curl error.
 */
#include "updater/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace ostrelle::plugins {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

void init_curl_once() {
    // curl_global_init is not thread-safe on its own; run it once for the process.
    static std::once_flag once;
    // A caller that arrives during the first call waits for it to finish, so no handle is created
    // before the global setup is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* handle = nullptr;
    const DownloadObserver* observer = nullptr;
    std::size_t max_bytes = 0;
    std::vector<std::uint8_t> body;
    bool started = false;
    bool too_large = false;

    // Runs before the first chunk and again after a successful transfer, so an empty body is
    // announced too; the flag keeps it to one call. A length still at -1 means the size is unknown
    // and is passed on as nullopt.
    void announce() {
        if (started) return;
        started = true;
        if (!observer || !observer->started) return;
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        observer->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    // Tested before appending, so the body stays within the cap. With a cap of 100 and 90 bytes
    // held, a chunk of 10 is taken and one of 11 is refused whole.
    if (transfer->body.size() + length > transfer->max_bytes) {
        transfer->too_large = true;
        return 0;  // aborts the transfer
    }
    transfer->announce();
    transfer->body.insert(transfer->body.end(), data, data + length);
    if (transfer->observer && transfer->observer->progress && length > 0) transfer->observer->progress(length);
    return length;
}

// The handle keeps the address of `transfer`, which must therefore outlive curl_easy_perform. The
// local URL string need not, because curl copies it.
void configure(CURL* handle, std::string_view url, const HttpLimits& limits, Transfer& transfer) {
    std::string address(url);
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Turns HTTP statuses of 400 and above into curl errors, so an error page is not returned as
    // the body.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for timeouts, which matters because transfers run off the main
    // thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limits.timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Ostrelle-updater");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
}

}  // namespace

Result<std::vector<std::uint8_t>> http_get(std::string_view url, const HttpLimits& limits,
                                           const DownloadObserver* observer) {
    init_curl_once();
    CurlHandle handle(curl_easy_init());
    if (!handle) return make_error("cannot create an HTTP handle");
    Transfer transfer{handle.get(), observer, limits.max_bytes, {}, false, false};
    configure(handle.get(), url, limits, transfer);
    CURLcode code = curl_easy_perform(handle.get());
    // Comes before the check of `code`, since a refused chunk reaches curl as a mere write error.
    if (transfer.too_large)
        return make_error("the response is larger than " + std::to_string(limits.max_bytes) + " bytes");
    if (code == CURLE_PARTIAL_FILE) {
        curl_off_t length = -1;
        curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return make_error("the download ended after " + std::to_string(transfer.body.size()) + " of " +
                          std::to_string(length) + " bytes");
    }
    if (code != CURLE_OK) return make_error(std::string(curl_easy_strerror(code)) + " (" + std::string(url) + ")");
    transfer.announce();
    return std::move(transfer.body);
}

}  // namespace ostrelle::plugins
