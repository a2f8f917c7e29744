# The program's layers, lowest first, shared by the build (one target per layer, linked in this
# direction) and its include check (LayerIncludes.cmake):
#
#   LAYER_DIRS_<layer>     the folders whose files belong to the layer (the longest match wins)
#   LAYER_USES_<layer>     the layers below it whose headers it may include
#   LAYER_OPEN_<layer>     single headers of other layers it may include besides: the register
#                          maps through which the console's libraries reach the devices by guest
#                          loads and stores, without seeing any device state
#
# A layer includes its own headers and those of the layers it uses, nothing else. The devices,
# the kernel and the graphics emulation stand beside one another on the runtime: where one
# needs another (a device's interrupt served by the kernel) the interface lies in host/core and
# the program connects the two. The title reaches the host through the runtime and the kernel's
# calls only; the order of its own families is TitleLayers.cmake's.
set(ZUZAZE_LAYERS platform core kernel devices gpu movie render console title app)

set(LAYER_DIRS_platform host/platform)
set(LAYER_DIRS_core host/core)
set(LAYER_DIRS_kernel host/kernel)
set(LAYER_DIRS_devices host/devices)
set(LAYER_DIRS_gpu host/gpu)
set(LAYER_DIRS_movie host/movie)
set(LAYER_DIRS_render host/render)
set(LAYER_DIRS_console title/common title/console)
set(LAYER_DIRS_title title)
set(LAYER_DIRS_app app)

set(LAYER_USES_platform "")
set(LAYER_USES_core platform)
set(LAYER_USES_kernel core platform)
set(LAYER_USES_devices core platform)
set(LAYER_USES_gpu core platform)
set(LAYER_USES_movie gpu core platform)
set(LAYER_USES_render movie gpu devices kernel core platform)
set(LAYER_USES_console kernel core)
set(LAYER_USES_title console kernel core)
set(LAYER_USES_app title console render movie gpu devices kernel core platform)

set(ZUZAZE_REGISTER_MAPS host/devices/apu_register_map.h host/devices/ohci_register_map.h
                         host/gpu/nv2a_register_map.h)
set(LAYER_OPEN_console ${ZUZAZE_REGISTER_MAPS})
set(LAYER_OPEN_title ${ZUZAZE_REGISTER_MAPS})

# layer_of(path out): the layer of a file (an absolute path, or one relative to the source root
# such as an #include's), or "" for a file outside every layer.
function(layer_of path out)
  set(best "")
  set(best_length 0)
  foreach(layer ${ZUZAZE_LAYERS})
    foreach(dir ${LAYER_DIRS_${layer}})
      if(path MATCHES "(^|/)${dir}/")
        string(LENGTH "${dir}" length)
        if(length GREATER best_length)
          set(best ${layer})
          set(best_length ${length})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
