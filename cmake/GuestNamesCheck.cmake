# Every name a header declares with GUEST_EXTERN defines gva::Name, so a name may appear in one
# header only: two headers that both declare it could never be included together. The check
# compiles one generated translation unit that includes every title header holding
# GUEST_EXTERN rows; a name declared twice fails the build with the compiler's redefinition
# error naming both places. GuestNamesCheckScan.cmake lists the headers at build time (so a
# header that gains its first row joins the check) and rewrites the unit only when the list
# changes.
set(GUEST_NAMES_CHECK_SCAN ${CMAKE_CURRENT_LIST_DIR}/GuestNamesCheckScan.cmake)

function(guest_names_check)
  cmake_parse_arguments(ARG "" "TARGET;OUT_DIR;ROOT" "HEADERS" ${ARGN})
  file(MAKE_DIRECTORY ${ARG_OUT_DIR})
  set(list_file ${ARG_OUT_DIR}/guest_names_headers.txt)
  string(REPLACE ";" "\n" content "${ARG_HEADERS}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
  set(unit ${ARG_OUT_DIR}/guest_names_together.cpp)
  set(stamp ${ARG_OUT_DIR}/guest_names.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${unit}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DROOT=${ARG_ROOT} -DOUT=${unit}
            -P ${GUEST_NAMES_CHECK_SCAN}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_HEADERS} ${list_file} ${GUEST_NAMES_CHECK_SCAN}
    COMMENT "Listing the guest names headers"
    VERBATIM)
  add_library(${ARG_TARGET} OBJECT ${stamp} ${unit})
  target_include_directories(${ARG_TARGET} PRIVATE ${ARG_ROOT})
endfunction()
