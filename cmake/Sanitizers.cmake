# The sanitizers' reports need only function names, files and lines: line tables compile and link
# faster than full debug information.
macro(ostrelle_sanitizer_debug_info)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  endif()
endmacro()

if(OSTRELLE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  ostrelle_sanitizer_debug_info()
elseif(OSTRELLE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  ostrelle_sanitizer_debug_info()
elseif(NOT OSTRELLE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OSTRELLE_SANITIZE must be empty, address or thread")
endif()
