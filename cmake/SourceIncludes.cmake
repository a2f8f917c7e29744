# quoted_includes(path prefix out): the headers a file includes with #include "...", those whose
# path starts with prefix ("" for all), in the file's order. Shared by the build's include checks.
function(quoted_includes path prefix out)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${prefix}")
  set(headers "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND headers "${header}")
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
