// The Content-Type of a served file: its leading bytes first, then its suffix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ostrelle {

// The type a known file signature names, or absent when the bytes carry none we know.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type named by the text after the path's last "."; "text/html" when the suffix is unknown.
std::string_view content_type_for_suffix(std::string_view path);

// A recognised signature wins (never for ".svg"), otherwise the suffix decides.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace ostrelle
