// Turning a request's path into the text the asset table is searched with.
#pragma once

#include <string>
#include <string_view>

namespace ostrelle {

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is. Bytes that do not
// form valid UTF-8 are replaced with U+FFFD, one per maximal invalid subsequence.
std::string percent_decode_lossy(std::string_view text);

// Replaces invalid UTF-8 with U+FFFD, as above.
std::string utf8_lossy(std::string_view bytes);

// The asset name of a request path, without the leading "/": one trailing "/" dropped, the rest
// percent-decoded, and an empty path mapped to "index.html".
std::string asset_name_for_request(std::string_view request_path);

}  // namespace ostrelle
