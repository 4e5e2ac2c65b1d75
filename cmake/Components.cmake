# Adds every folder below the current one that has its own CMakeLists.txt, in name order.
function(ostrelle_add_component_folders)
  file(GLOB components LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${components})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
