// The types stored objects are kept and served with. A page runs script only from a type a browser
// renders, and a browser reads a list of types ("image/png, text/html") by its last one, so an
// object's type is reduced to one media type when it is stored: only a single type from a fixed list of
// pictures and videos is ever shown inline. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace ostrelle::service {

// The type to store for a declared one: the lower-case type of a picture or video on the inline list,
// without parameters; any other single, well-formed media type as declared, its type and subtype in
// lower case; anything else (a list, a malformed type, bytes outside visible ASCII, nothing) is
// "application/octet-stream".
std::string stored_content_type(std::string_view declared);

// Whether an object of this stored type is served inline: exactly a type on the inline list.
bool shown_inline(std::string_view stored_type);

}  // namespace ostrelle::service
