# Build-time scan behind GuestDispatch.cmake.  Inputs: LIST_FILE, OUT_DIR.
cmake_minimum_required(VERSION 3.25)
# The first guest address of a declaration and the range of the flat dispatch array.
set(FLAT_FIRST 69632)     # 0x11000
set(FLAT_LAST 2297381)    # 0x230E25

file(STRINGS ${LIST_FILE} sources)
set(rows "")
set(names "")
set(errors "")
foreach(src ${sources})
  if(NOT EXISTS "${src}")
    continue()
  endif()
  file(STRINGS "${src}" lines REGEX "^[ \t]*GUEST_(FUNCTION|EXTERN)\\([A-Za-z_]")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*GUEST_(FUNCTION|EXTERN)\\(([A-Za-z_][A-Za-z0-9_]*)((, *0x[0-9A-Fa-f]+)+) *\\)")
      continue()
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    string(REGEX MATCHALL "0x[0-9A-Fa-f]+" addrs "${CMAKE_MATCH_3}")
    set(first "")
    foreach(a ${addrs})
      math(EXPR dec "${a}")
      if(dec LESS FLAT_FIRST OR dec GREATER FLAT_LAST)
        string(APPEND errors "  ${src}: ${name} at ${a} lies outside the title's code (0x11000..0x230E25)\n")
      endif()
      if(first STREQUAL "")
        set(first ${dec})
      endif()
      if(kind STREQUAL "FUNCTION")
        string(LENGTH "${dec}" len)
        math(EXPR pad "10 - ${len}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND rows "${zeros}${dec}|${name}|${src}")
      endif()
    endforeach()
    # One name, one address: a function and its extern declarations must agree.
    if(DEFINED name_addr_${name})
      if(NOT name_addr_${name} EQUAL first)
        string(APPEND errors "  ${name} is declared at two addresses (${src} and ${name_src_${name}})\n")
      endif()
      if(kind STREQUAL "FUNCTION" AND name_kind_${name} STREQUAL "FUNCTION")
        string(APPEND errors "  ${name} is defined twice (${src} and ${name_src_${name}})\n")
      endif()
    else()
      list(APPEND names ${name})
    endif()
    if(NOT DEFINED name_addr_${name} OR kind STREQUAL "FUNCTION")
      set(name_addr_${name} ${first})
      set(name_src_${name} ${src})
      set(name_kind_${name} ${kind})
    endif()
  endforeach()
endforeach()

list(SORT rows)
set(prev_addr "")
set(prev_line "")
set(table "")
set(decls "")
set(count 0)
set(seen_fns "")
foreach(row ${rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 addr)
  list(GET parts 1 name)
  list(GET parts 2 src)
  if(addr STREQUAL prev_addr)
    math(EXPR hex "${addr}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND errors "  guest address ${hex} is declared twice: ${name} (${src}) and ${prev_line}\n")
  endif()
  set(prev_addr ${addr})
  set(prev_line "${name} (${src})")
  math(EXPR hex "${addr}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND table "    {${hex}u, 0u, &::${name}},\n")
  if(NOT name IN_LIST seen_fns)
    list(APPEND seen_fns ${name})
    string(APPEND decls "void ${name}();\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

if(NOT errors STREQUAL "")
  message(FATAL_ERROR "guest dispatch declarations are inconsistent:\n${errors}")
endif()

list(SORT names)
set(consts "")
foreach(name ${names})
  math(EXPR hex "${name_addr_${name}}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND consts "inline constexpr GuestVa ${name} = ${hex}u;\n")
endforeach()

set(header "// Generated from the GUEST_FUNCTION and GUEST_EXTERN declarations. Do not edit.
#pragma once
#include \"host/core/guest_types.h\"

// Guest entry addresses of translated routines, by name. Call sites name a routine
// through these constants, never through a bare number.
namespace gva {
${consts}}  // namespace gva
")
if(count EQUAL 0)
  set(table "    {0u, 0u, nullptr},\n")
endif()
set(cpp "// Generated from the GUEST_FUNCTION declarations. Do not edit.
#include \"host/core/dispatch.h\"

${decls}
// Sorted by guest address; identical routines appear once per guest entry.
const DispatchRow g_dispatch_rows[] = {
${table}};
const uint32_t g_dispatch_row_count = ${count};
")

function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()
write_if_changed(${OUT_DIR}/guest_addresses.h "${header}")
write_if_changed(${OUT_DIR}/guest_dispatch_table.cpp "${cpp}")
