# Build-time check of the layer order of the title's families.  Input: LIST_FILE (the sources
# and headers; those under title/ are read).
#
# A family is a folder under title/ (TitleFamilies.cmake; the engine's parts are one). Each
# layer below holds the families of one level, lowest first: a family includes its own files and
# those of families in lower layers, never a family of its own layer or above. A routine that
# calls up the order names its callee with a GUEST_EXTERN row of its own instead of including
# the higher family's header. docs/translated-code.md explains the order.
cmake_minimum_required(VERSION 3.25)
set(TITLE_LAYERS
  "common"                                 # shared stubs, calling conventions, guest bounds
  "console/system"                         # the console's libraries: the system library,
  "console/crt"                            # the C run-time over it,
  "console/gfx console/audio console/usb"  # the device libraries
  "math"
  "engine"
  "meshbuilder"                            # host-written strip builder behind the engine's callback
  "files"
  "effects"                                # the particle-effect system, drawn through the engine
  "text input sound"
  "animation"                              # animation banks, scripts and model poses, over sound
  "movie"                                  # the title's movie player, over the loader and the sound forwarders
  "camera match soundcues state setup"     # the camera, the match code and its sound cues (which call each other), the state objects, the object set-up: run by the flow and the screens
  "flow screens"                           # the game flow, and the screens it runs (beside it)
  "description")                           # what the host must know of the title (app/ hands it over)

set(level 0)
foreach(layer ${TITLE_LAYERS})
  string(REPLACE " " ";" families "${layer}")
  foreach(f ${families})
    set(level_of_${f} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/TitleFamilies.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SourceIncludes.cmake)

file(STRINGS ${LIST_FILE} sources)
set(errors "")
foreach(src ${sources})
  if(NOT src MATCHES "/title/" OR NOT EXISTS "${src}")
    continue()
  endif()
  title_layer_family("${src}" family)
  if(family STREQUAL "")
    continue()
  endif()
  if(NOT DEFINED level_of_${family})
    string(APPEND errors "  ${src}: title/${family} has no place in the layer order (cmake/TitleLayers.cmake)\n")
    continue()
  endif()
  quoted_includes("${src}" "title/" headers)
  foreach(header ${headers})
    title_layer_family("${header}" other)
    if(other STREQUAL "" OR other STREQUAL family)
      continue()
    endif()
    if(NOT DEFINED level_of_${other})
      string(APPEND errors "  ${src}: includes ${header}, of title/${other}, which has no place in the layer order\n")
    elseif(NOT level_of_${other} LESS level_of_${family})
      if(level_of_${other} EQUAL level_of_${family})
        set(where "beside it")
      else()
        set(where "above it")
      endif()
      string(APPEND errors "  ${src}: title/${family} includes ${header} of title/${other}, a family ${where} in the layer order (a call up the order names its callee with a GUEST_EXTERN row of its own)\n")
    endif()
  endforeach()
endforeach()

if(NOT errors STREQUAL "")
  message(FATAL_ERROR "the title's families break their layer order:\n${errors}")
endif()
