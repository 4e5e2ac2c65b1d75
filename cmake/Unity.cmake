# Batched compilation: every target's C++ sources are compiled a batch at a time, one generated
# unit that includes each of them. The heavy headers (cpp-httplib, nlohmann/json, GoogleTest) are
# then parsed and instantiated once per batch instead of once per file, which about halves a cold
# sanitizer build on two cores.
#
# The generated units include their sources by paths relative to themselves, so the compiler cache
# (with CCACHE_BASEDIR) still shares their objects between checkouts in different folders; CMake's
# own unity builds write absolute paths and would miss the cache in every fresh clone.
#
# Sources generated at build time stay units of their own, so their generating commands keep their
# place in the build order. A unit that relies on an include of an earlier unit in its batch would
# go unnoticed here, which is why the functional build (and clang-tidy, which reads its compile
# commands) keeps compiling each unit alone.
option(OSTRELLE_UNITY "Compile each target's C++ sources in batches" OFF)
set(OSTRELLE_UNITY_BATCH 16 CACHE STRING "Sources per batch when OSTRELLE_UNITY is on")

function(ostrelle_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/ostrelle-unity")
  set(kept "")
  set(batch "")
  set(units "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      list(APPEND kept "${source}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(generated "${path}" DIRECTORY "${source_dir}" GENERATED)
    if(NOT path MATCHES "\\.cpp$" OR generated)
      list(APPEND kept "${source}")
      continue()
    endif()
    list(APPEND batch "${path}")
    list(LENGTH batch count)
    if(count EQUAL OSTRELLE_UNITY_BATCH)
      ostrelle_unity_write(unit "${unity_dir}" ${target} "${units}" ${batch})
      list(APPEND units "${unit}")
      set(batch "")
    endif()
  endforeach()
  if(batch)
    ostrelle_unity_write(unit "${unity_dir}" ${target} "${units}" ${batch})
    list(APPEND units "${unit}")
  endif()
  if(units)
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
  endif()
endfunction()

# Writes the next batch file of a target into OUT_VAR; the file is rewritten only when its text changes.
function(ostrelle_unity_write out_var unity_dir target units)
  list(LENGTH units index)
  set(unit "${unity_dir}/${target}-${index}.cpp")
  set(text "// Generated: a batch of ${target}'s sources, compiled as one unit.\n")
  foreach(path IN LISTS ARGN)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${unity_dir}" OUTPUT_VARIABLE relative)
    string(APPEND text "#include \"${relative}\"\n")
  endforeach()
  set(old "")
  if(EXISTS "${unit}")
    file(READ "${unit}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${unit}" "${text}")
  endif()
  set(${out_var} "${unit}" PARENT_SCOPE)
endfunction()

# Applies ostrelle_unity_target to every target defined in DIR and the folders below it.
function(ostrelle_unity_all dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    ostrelle_unity_target(${target})
  endforeach()
  get_property(folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ostrelle_unity_all("${folder}")
  endforeach()
endfunction()
