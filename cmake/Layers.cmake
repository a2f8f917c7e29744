# The program's layers, lowest first, shared by the build (one target per layer, linked in this
# direction) and its include check (LayerIncludes.cmake):
#
#   LAYER_DIRS_<layer>     the folders whose files belong to the layer (the longest match wins)
#   LAYER_USES_<layer>     the layers below it whose headers it may include
#   LAYER_OPEN_<layer>     single headers of other layers it may include besides: the register
#                          maps through which the console's libraries reach the devices by guest
#                          loads and stores, without seeing any device state
#   LAYER_ONLY_<layer>_<used>  when set, the only headers of that used layer it may include
#
# A layer includes its own headers and those of the layers it uses, nothing else. The devices,
# the kernel and the graphics emulation stand beside one another on the runtime: where one
# needs another (a device's interrupt served by the kernel) the interface lies in host/core and
# the program connects the two. The title's families reach the host through the headers of
# docs/translated-code.md only (the runtime and the kernel's calls, and four host facilities
# that translated routines call); the console's libraries and the title's description, which
# stand between the title and the host, keep what they need. The order of the title's own
# families is TitleLayers.cmake's.
set(ZUZAZE_LAYERS platform core kernel devices gpu movie render console title description app)

set(LAYER_DIRS_platform host/platform)
set(LAYER_DIRS_core host/core)
set(LAYER_DIRS_kernel host/kernel)
set(LAYER_DIRS_devices host/devices)
set(LAYER_DIRS_gpu host/gpu)
set(LAYER_DIRS_movie host/movie)
set(LAYER_DIRS_render host/render)
set(LAYER_DIRS_console title/common title/console)
set(LAYER_DIRS_title title)
set(LAYER_DIRS_description title/description)
set(LAYER_DIRS_app app)

set(LAYER_USES_platform "")
set(LAYER_USES_core platform)
set(LAYER_USES_kernel core platform)
set(LAYER_USES_devices core platform)
set(LAYER_USES_gpu core platform)
set(LAYER_USES_movie gpu core platform)
set(LAYER_USES_render movie gpu devices kernel core platform)
set(LAYER_USES_console kernel core)
set(LAYER_USES_title console kernel core platform)
set(LAYER_USES_description title console kernel core)
set(LAYER_USES_app description title console render movie gpu devices kernel core platform)

set(ZUZAZE_REGISTER_MAPS host/devices/apu_register_map.h host/devices/ohci_register_map.h
                         host/gpu/nv2a_register_map.h)
set(LAYER_OPEN_console ${ZUZAZE_REGISTER_MAPS})

# What a family of the title may include of the host: the runtime (translated.h), the kernel's
# calls (kernel_call.h, kernel_exports.h), the hooks three title routines call at their start
# (title_hooks.h), the kernel's bounded formatting where the console's sprintf has no bound
# (guest_printf.h), the guest heap of one host-made registry block (guest_heap.h), and the host's
# log (log.h), where a routine reports data it refuses.
set(LAYER_ONLY_title_core host/core/translated.h host/core/title_hooks.h host/core/guest_heap.h)
set(LAYER_ONLY_title_kernel host/kernel/kernel_call.h host/kernel/kernel_exports.h host/kernel/guest_printf.h)
set(LAYER_ONLY_title_platform host/platform/log.h)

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
