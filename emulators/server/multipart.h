// Parsing of multipart bodies and byte-range headers: the two request shapes the storage
// endpoint reads by hand. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrelle::service {

struct BodyPart {
    std::string content_type;  // the part's Content-Type header, empty when absent
    std::string_view body;     // a view into the parsed request body
};

// The boundary parameter of a "multipart/..." Content-Type, unquoted.
Result<std::string> multipart_boundary(std::string_view content_type);

// Splits a multipart body into its parts. Fails on a missing boundary line, a part without a
// blank line after its headers, or a body that never reaches the closing delimiter.
Result<std::vector<BodyPart>> parse_multipart(std::string_view body, std::string_view boundary);

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct RangeRequest {
    RangeKind kind = RangeKind::Whole;
    ByteRange range;  // for Partial only
};

// Reads one "bytes=a-b", "bytes=a-" or "bytes=-n" range against an object of `size` bytes.
// A header we do not understand (other units, several ranges) is served whole, as RFC 9110 allows.
RangeRequest parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace ostrelle::service
