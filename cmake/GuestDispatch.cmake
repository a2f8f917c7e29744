# The dispatch table is derived from the declarations beside the translated functions:
#
#   GUEST_FUNCTION(Vec3Sub, 0x06E794)            a translated function (or a host routine that
#                                                stands in for one) and its guest entry address(es)
#   GUEST_EXTERN(InvSqrtFast, 0x066F20)          a guest routine that is called but not built here
#
# The macros themselves give each file its gva:: constants, so a new declaration recompiles
# only its own file and the table. At build time GuestDispatchScan.cmake reads every host and
# title source, fails on a line it cannot read, checks that no guest address is declared twice,
# no name has two addresses, every address lies in the title's code (as the title's description
# states it) or the synthetic range and
# every title header's GUEST_EXTERN row for a routine some family builds sits in that family's
# names header, and writes
#   guest_dispatch_table.cpp   the sorted rows {guest address, 0, guest::Name}
#   guest_names_together.cpp   an #include of every title header that holds GUEST_EXTERN rows,
#                              compiled on its own so that a name two headers declare fails
# (each rewritten only when its content changes).
set(GUEST_DISPATCH_SCAN ${CMAKE_CURRENT_LIST_DIR}/GuestDispatchScan.cmake)

function(guest_dispatch_generate)
  cmake_parse_arguments(ARG "" "OUT_DIR;OUT_SOURCES" "SOURCES" ${ARGN})
  file(MAKE_DIRECTORY ${ARG_OUT_DIR})
  set(list_file ${ARG_OUT_DIR}/guest_dispatch_sources.txt)
  string(REPLACE ";" "\n" content "${ARG_SOURCES}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
  set(stamp ${ARG_OUT_DIR}/guest_dispatch.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${ARG_OUT_DIR}/guest_dispatch_table.cpp ${ARG_OUT_DIR}/guest_names_together.cpp
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DOUT_DIR=${ARG_OUT_DIR}
            -P ${GUEST_DISPATCH_SCAN}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_SOURCES} ${list_file} ${GUEST_DISPATCH_SCAN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TitleFamilies.cmake
            ${CMAKE_SOURCE_DIR}/title/common/title_code.h
    COMMENT "Deriving the guest dispatch table"
    VERBATIM)
  set(${ARG_OUT_SOURCES} ${stamp} ${ARG_OUT_DIR}/guest_dispatch_table.cpp PARENT_SCOPE)
endfunction()
