# Build-time check of the program's layers (cmake/Layers.cmake).  Input: LIST_FILE (the sources
# and headers of host/, title/ and app/).
#
# Every #include "..." of a file names a header of its own layer, of a layer it uses, or one of
# the single headers open to it; anything else fails the build, naming the file, the header and
# both layers.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SourceIncludes.cmake)

file(STRINGS ${LIST_FILE} sources)
set(errors "")
foreach(src ${sources})
  if(NOT EXISTS "${src}")
    continue()
  endif()
  layer_of("${src}" layer)
  if(layer STREQUAL "")
    continue()
  endif()
  quoted_includes("${src}" "" headers)
  foreach(header ${headers})
    layer_of("${header}" other)
    if(other STREQUAL "" OR other STREQUAL layer)
      continue()
    endif()
    list(FIND LAYER_USES_${layer} ${other} used)
    list(FIND LAYER_OPEN_${layer} ${header} open)
    if(used GREATER -1 OR open GREATER -1)
      continue()
    endif()
    list(FIND LAYER_USES_${other} ${layer} above)
    if(above GREATER -1)
      set(where "a layer above it")
    else()
      set(where "a layer it does not use")
    endif()
    string(APPEND errors "  ${src}: ${layer} includes ${header} of ${other}, ${where}\n")
  endforeach()
endforeach()

if(NOT errors STREQUAL "")
  message(FATAL_ERROR "the program's layers are broken (cmake/Layers.cmake):\n${errors}")
endif()
