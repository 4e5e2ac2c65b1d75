# ostrelle_embed_text(OUT_CPP NAMESPACE ns NAME symbol FILE path): writes a .cpp that defines
# `extern const std::string_view ns::symbol` holding the file's text, read at configure time.
function(ostrelle_embed_text out_cpp)
  cmake_parse_arguments(E "" "NAMESPACE;NAME;FILE" "" ${ARGN})
  file(READ ${E_FILE} text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_FILE})
  file(CONFIGURE OUTPUT ${out_cpp} CONTENT
"// Generated from ${E_FILE}.
#include <string_view>
namespace ${E_NAMESPACE} {
extern const std::string_view ${E_NAME};
const std::string_view ${E_NAME} = R\"ostrelle_js(${text})ostrelle_js\";
}
" @ONLY)
endfunction()
