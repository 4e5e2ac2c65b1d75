#include "page_policy.h"

#include "config/config.h"

namespace ostrelle::shell {
namespace {

void append_sources(std::string& out, std::span<const std::string_view> sources) {
    for (std::string_view source : sources) {
        out += ' ';
        out += source;
    }
}

void append_hashes(std::string& out, std::span<const CspHash> hashes) {
    for (const CspHash& hash : hashes) {
        if (hash.kind != CspHashKind::script) continue;
        out += ' ';
        out += hash.value;
    }
}

}  // namespace

std::string page_policy(const AssetTable& table, std::string_view page, const PolicyOrigins& origins) {
    std::string policy = "default-src 'self'; script-src 'self'";
    append_sources(policy, origins.script);
    append_hashes(policy, table.global_hashes);
    if (const PageHashes* own = table.page_hashes.find(page)) append_hashes(policy, own->hashes);
    // Components set styles at run time (inline style attributes and injected sheets); styles run no script.
    policy += "; style-src 'self' 'unsafe-inline'";
    // Pictures and video come from Storage, from links in entries, or from the editor's own
    // blob: and data: URLs of an upload in progress.
    policy += "; img-src 'self' data: blob: https:";
    append_sources(policy, origins.connect);
    policy += "; media-src 'self' data: blob: https:";
    append_sources(policy, origins.connect);
    policy += "; font-src 'self' data:; connect-src 'self'";
    append_sources(policy, origins.connect);
    policy += "; worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";
    return policy;
}

PolicyOrigins configured_origins() { return {config::connect_origins(), config::script_origins()}; }

void add_page_policy(AssetResponse& response, const AssetTable& table, const PolicyOrigins& origins) {
    if (!response.served.ends_with(".html")) return;
    response.headers.emplace_back("Content-Security-Policy", page_policy(table, response.served, origins));
}

}  // namespace ostrelle::shell
