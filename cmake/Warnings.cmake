# Warnings apply to our own targets only; call ostrelle_warnings(target) on each.
function(ostrelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(OSTRELLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
