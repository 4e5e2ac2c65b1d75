# ostrelle_asset_table(TARGET <lib> DIR <directory> [SYMBOL <name>] [QUALITY <0-11>])
# Generates, at build time, a static library <lib> holding every file under <directory> as an
# asset table. It exposes the header "<lib>.h" with `const ostrelle::AssetTable& ostrelle::<name>()`
# (<name> defaults to <lib>). A directory that does not exist gives an empty table; files added,
# changed or removed later regenerate it on the next build.
function(ostrelle_asset_table)
  cmake_parse_arguments(A "" "TARGET;DIR;SYMBOL;QUALITY" "" ${ARGN})
  if(NOT A_TARGET OR NOT A_DIR)
    message(FATAL_ERROR "ostrelle_asset_table needs TARGET and DIR")
  endif()
  if(NOT A_SYMBOL)
    set(A_SYMBOL ${A_TARGET})
  endif()
  if(NOT DEFINED A_QUALITY)
    set(A_QUALITY 11)
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_generated)
  set(source ${out_dir}/${A_TARGET}.cpp)
  set(header ${out_dir}/${A_TARGET}.h)
  file(MAKE_DIRECTORY ${out_dir})

  # CONFIGURE_DEPENDS re-runs the glob on every build; the list file changes only when the set of
  # files does, so a removed file regenerates the table as well as an added one.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${A_DIR}/*")
  list(SORT files)
  string(REPLACE ";" "\n" listing "${A_DIR}\n${files}")
  set(list_file ${out_dir}/files.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE ${list_file} "${listing}")
  endif()

  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND ostrelle_asset_gen --dir ${A_DIR} --source ${source} --header ${header} --symbol ${A_SYMBOL}
            --quality ${A_QUALITY}
    DEPENDS ostrelle_asset_gen ${list_file} ${files}
    COMMENT "Generating asset table ${A_TARGET} from ${A_DIR}"
    VERBATIM)
  add_library(${A_TARGET} STATIC ${source} ${header})
  ostrelle_warnings(${A_TARGET})
  # One string literal holds all the stored bytes, far past the length ISO C++ promises.
  target_compile_options(${A_TARGET} PRIVATE -Wno-overlength-strings)
  target_include_directories(${A_TARGET} PUBLIC ${out_dir})
  target_link_libraries(${A_TARGET} PUBLIC ostrelle_assets)
endfunction()
