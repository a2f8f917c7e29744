# The families of title/, shared by the build's scans: a family is a folder under title/, or
# under title/console/ (a console library) or title/engine/ (the engine's parts, which hold their
# own names headers; for the layer order they are one family, engine).
#
# title_family(path out): the family of a path under title/ (console/gfx, engine/core, flow ...),
# or "" for a path outside a family's folder. A path may be absolute or start with title/.
function(title_family path out)
  if(path MATCHES "(^|.*/)title/((console|engine)/[^/]+)/")
    set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  elseif(path MATCHES "(^|.*/)title/([^/]+)/")
    set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# title_layer_family(path out): the family that stands in the layer order (engine for every part
# of the engine).
function(title_layer_family path out)
  title_family("${path}" family)
  string(REGEX REPLACE "^engine/.*" "engine" family "${family}")
  set(${out} ${family} PARENT_SCOPE)
endfunction()
