#include "multipart.h"

#include "codec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace ostrelle::service {

namespace {

std::string header_value(std::string_view headers, std::string_view wanted) {
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string_view::npos) end = headers.size();
        const std::string_view line = headers.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && to_lower(trim(line.substr(0, colon))) == wanted) {
            return std::string(trim(line.substr(colon + 1)));
        }
        start = end + 2;
    }
    return {};
}

std::optional<std::uint64_t> to_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<std::string> multipart_boundary(std::string_view content_type) {
    const std::string lowered = to_lower(content_type);
    if (lowered.rfind("multipart/", 0) != 0) return make_error("Not a multipart body: " + std::string(content_type));
    const std::size_t at = lowered.find("boundary=");
    if (at == std::string::npos) return make_error("Multipart body without a boundary");
    std::string_view value = content_type.substr(at + 9);
    value = value.substr(0, value.find(';'));
    value = trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty() || value.size() > 70) return make_error("Multipart boundary is empty or too long");
    return std::string(value);
}

Result<std::vector<BodyPart>> parse_multipart(std::string_view body, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) return make_error("Multipart body has no boundary line");
    std::vector<BodyPart> parts;
    while (true) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return parts;  // closing delimiter
        if (body.substr(at, 2) != "\r\n") return make_error("Multipart boundary line is malformed");
        at += 2;
        const std::size_t headers_end = body.find("\r\n\r\n", at);
        const bool no_headers = body.substr(at, 2) == "\r\n";
        if (headers_end == std::string_view::npos && !no_headers) return make_error("Multipart part has no header end");
        const std::size_t content_start = no_headers ? at + 2 : headers_end + 4;
        const std::string_view headers = no_headers ? std::string_view{} : body.substr(at, headers_end - at);
        const std::size_t next = body.find("\r\n" + delimiter, content_start);
        if (next == std::string_view::npos) return make_error("Multipart body ends before its closing boundary");
        parts.push_back({header_value(headers, "content-type"), body.substr(content_start, next - content_start)});
        at = next + 2;
    }
}

RangeRequest parse_byte_range(std::string_view header, std::uint64_t size) {
    header = trim(header);
    if (header.empty() || to_lower(header.substr(0, 6)) != "bytes=") return {};
    const std::string_view spec = trim(header.substr(6));
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
    const std::string_view first_text = trim(spec.substr(0, dash));
    const std::string_view last_text = trim(spec.substr(dash + 1));
    const auto first = to_number(first_text);
    const auto last = to_number(last_text);
    if ((!first && !first_text.empty()) || (!last && !last_text.empty()) || (!first && !last)) return {};
    if (!first) {  // suffix range: the last n bytes
        if (*last == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
        const std::uint64_t length = std::min(*last, size);
        return {RangeKind::Partial, {size - length, length}};
    }
    if (last && *last < *first) return {};
    if (*first >= size) return {RangeKind::Unsatisfiable, {}};
    const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
    return {RangeKind::Partial, {*first, end - *first + 1}};
}

}  // namespace ostrelle::service
