# Build-time scan behind GuestDispatch.cmake.  Inputs: LIST_FILE, OUT_DIR.
#
# Every line that mentions GUEST_FUNCTION( or GUEST_EXTERN( outside a comment must be a
# declaration in the one spelling the scan reads:
#   GUEST_FUNCTION(Name, 0x06E794) {            (more addresses after ", "; the brace may follow)
#   GUEST_EXTERN(Name, 0x066F20)
# Anything else fails the build with file and line, so a declaration is never dropped.
#
# A GUEST_EXTERN row in a title header names a routine for the files that include it: a routine
# some family builds is named by that family's names header, so a row in another family's header
# fails the build, naming the header it belongs in. (A .cpp may name a callee of its own, such as
# a routine of a family above it.) TitleFamilies.cmake says what a family is.
cmake_minimum_required(VERSION 3.25)
# The title's code, and the synthetic range of library routines that have no guest address.
set(TITLE_FIRST 69632)           # 0x11000
set(TITLE_LAST 2297381)          # 0x230E25
set(SYNTHETIC_FIRST 4262461440)  # 0xFE100000
set(SYNTHETIC_LAST 4263510012)   # 0xFE1FFFFC, routines four bytes apart

set(function_re "^[ \t]*GUEST_FUNCTION\\(([A-Za-z_][A-Za-z0-9_]*)((, 0x[0-9A-Fa-f]+)+)\\)( {.*|[ \t]*(//.*)?)$")
set(extern_re "^[ \t]*GUEST_EXTERN\\(([A-Za-z_][A-Za-z0-9_]*)(, 0x[0-9A-Fa-f]+)\\)[ \t]*(//.*)?$")

file(STRINGS ${LIST_FILE} sources)
set(rows "")
set(errors "")
set(extern_addrs "")
set(names_headers "")
set(header_rows "")

include(${CMAKE_CURRENT_LIST_DIR}/TitleFamilies.cmake)

# The line number of `line` in `text` (both with list separators masked).
function(line_number text line out)
  string(FIND "${text}" "${line}" offset)
  string(SUBSTRING "${text}" 0 ${offset} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks n)
  math(EXPR n "${n} + 1")
  set(${out} ${n} PARENT_SCOPE)
endfunction()

foreach(src ${sources})
  if(NOT EXISTS "${src}")
    continue()
  endif()
  file(READ "${src}" text)
  string(FIND "${text}" "GUEST_" any)
  if(any EQUAL -1)
    continue()
  endif()
  # CMake lists split at ';' and keep '[...]' together: mask both so a line stays one item.
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REGEX MATCHALL "[^\n]*GUEST_(FUNCTION|EXTERN)\\([^\n]*" lines "${text}")
  # Rows are gathered per file and added to the whole set once: appending to a long variable
  # copies it.
  set(file_rows "")
  set(file_header_rows "")
  set(file_externs 0)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*(//|/\\*|\\*|#)")
      continue()  # a comment or the macro's own definition
    endif()
    if(line MATCHES "${function_re}")
      set(kind FUNCTION)
    elseif(line MATCHES "${extern_re}")
      set(kind EXTERN)
      set(file_externs 1)
    else()
      line_number("${text}" "${line}" n)
      string(REPLACE "<sc>" ";" shown "${line}")
      string(REPLACE "<lb>" "[" shown "${shown}")
      string(REPLACE "<rb>" "]" shown "${shown}")
      string(STRIP "${shown}" shown)
      string(APPEND errors "  ${src}:${n}: not a declaration the build can read: ${shown}\n")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "0x[0-9A-Fa-f]+" addrs "${CMAKE_MATCH_2}")
    if(kind STREQUAL "EXTERN" AND src MATCHES "/title/.*\\.h$")
      string(APPEND file_header_rows "${name}|${src};")
    endif()
    set(first "")
    foreach(a ${addrs})
      string(LENGTH "${a}" len)
      if(len GREATER 10)
        set(dec -1)
      else()
        math(EXPR dec "${a}")
      endif()
      math(EXPR step "${dec} % 4")
      if(NOT ((dec GREATER_EQUAL TITLE_FIRST AND dec LESS_EQUAL TITLE_LAST) OR
              (dec GREATER_EQUAL SYNTHETIC_FIRST AND dec LESS_EQUAL SYNTHETIC_LAST AND step EQUAL 0)))
        line_number("${text}" "${line}" n)
        string(APPEND errors "  ${src}:${n}: ${name} at ${a} lies outside the title's code (0x11000..0x230E25) and the synthetic range (0xFE100000..0xFE1FFFFC, four bytes apart)\n")
        continue()
      endif()
      if(first STREQUAL "")
        set(first ${dec})
      endif()
      # One address, one name, checked once every file is read: a routine's own entries, and the
      # names its callers give them.
      if(kind STREQUAL "FUNCTION")
        set(addr_fn_${dec} ${name})
        if(dec EQUAL first)
          set(addr_fn_first_${dec} 1)
        endif()
      elseif(NOT DEFINED addr_ext_${dec})
        set(addr_ext_${dec} ${name})
        set(addr_ext_src_${dec} ${src})
        list(APPEND extern_addrs ${dec})
      elseif(NOT addr_ext_${dec} STREQUAL name)
        string(APPEND addr_ext_more_${dec} "${name} (${src}) ")
      endif()
      if(kind STREQUAL "FUNCTION")
        string(LENGTH "${dec}" len)
        math(EXPR pad "10 - ${len}")
        string(REPEAT "0" ${pad} zeros)
        string(APPEND file_rows "${zeros}${dec}|${name}|${src};")
      endif()
    endforeach()
    if(first STREQUAL "")
      continue()
    endif()
    # One name, one address: a function and its extern declarations must agree.
    if(DEFINED name_addr_${name})
      if(NOT name_addr_${name} EQUAL first)
        string(APPEND errors "  ${name} is declared at two addresses (${src} and ${name_src_${name}})\n")
      endif()
      if(kind STREQUAL "FUNCTION" AND name_kind_${name} STREQUAL "FUNCTION")
        string(APPEND errors "  ${name} is defined twice (${src} and ${name_src_${name}})\n")
      endif()
    endif()
    if(NOT DEFINED name_addr_${name} OR kind STREQUAL "FUNCTION")
      set(name_addr_${name} ${first})
      set(name_src_${name} ${src})
      set(name_kind_${name} ${kind})
    endif()
  endforeach()
  string(APPEND rows "${file_rows}")
  string(APPEND header_rows "${file_header_rows}")
  if(file_externs AND src MATCHES "/title/.*\\.h$")
    list(APPEND names_headers "${src}")
  endif()
endforeach()

# A caller names an address as its routine does, with one exception: a later entry of a routine
# with several entries (a copy of one body that the title carries in many places) may carry the
# name its callers know it by. Two callers' names for one address otherwise fail, as does a
# second name for a routine's first entry.
foreach(dec ${extern_addrs})
  math(EXPR hex "${dec}" OUTPUT_FORMAT HEXADECIMAL)
  set(ext ${addr_ext_${dec}})
  if(DEFINED addr_fn_${dec})
    if(DEFINED addr_fn_first_${dec} AND NOT ext STREQUAL addr_fn_${dec})
      string(APPEND errors "  ${addr_ext_src_${dec}}: guest address ${hex} has two names: ${ext} and ${addr_fn_${dec}}\n")
    elseif(DEFINED addr_fn_first_${dec} AND DEFINED addr_ext_more_${dec})
      string(APPEND errors "  guest address ${hex} has two names: ${addr_fn_${dec}} and ${addr_ext_more_${dec}}\n")
    endif()
  elseif(DEFINED addr_ext_more_${dec})
    string(APPEND errors "  ${addr_ext_src_${dec}}: guest address ${hex} has two names: ${ext} and ${addr_ext_more_${dec}}\n")
  endif()
endforeach()

# A header's row for a routine another family builds belongs in that family's names header: the
# names header in the folder of the routine's file (<folder>_names.h, or the one header there
# that holds rows), or a new <folder>_names.h.
foreach(row ${header_rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 src)
  if(NOT name_kind_${name} STREQUAL "FUNCTION")
    continue()
  endif()
  set(built ${name_src_${name}})
  title_family("${src}" row_family)
  title_family("${built}" built_family)
  if(built_family STREQUAL "" OR row_family STREQUAL built_family)
    continue()
  endif()
  get_filename_component(folder "${built}" DIRECTORY)
  get_filename_component(base "${folder}" NAME)
  set(own "${folder}/${base}_names.h")
  set(beside "")
  set(named "")
  foreach(h ${names_headers})
    get_filename_component(hdir "${h}" DIRECTORY)
    if(hdir STREQUAL folder)
      list(APPEND beside "${h}")
      if(h MATCHES "_names\\.h$")
        list(APPEND named "${h}")
      endif()
    endif()
  endforeach()
  list(LENGTH beside n_beside)
  list(LENGTH named n_named)
  if(own IN_LIST beside OR EXISTS "${own}" OR n_beside EQUAL 0)
    set(home "${own}")
  elseif(n_named EQUAL 1)
    set(home "${named}")
  elseif(n_beside EQUAL 1)
    set(home "${beside}")
  else()
    list(JOIN beside ", " home)
    set(home "one of ${home}")
  endif()
  file(READ "${src}" text)
  line_number("${text}" "GUEST_EXTERN(${name}," n)
  string(APPEND errors "  ${src}:${n}: ${name} is built in ${built}: its row belongs in ${home}\n")
endforeach()

list(SORT rows)
set(prev_addr "")
set(prev_line "")
set(table "")
set(decls "")
set(count 0)
foreach(row ${rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 addr)
  list(GET parts 1 name)
  list(GET parts 2 src)
  math(EXPR hex "${addr}" OUTPUT_FORMAT HEXADECIMAL)
  if(addr STREQUAL prev_addr)
    string(APPEND errors "  guest address ${hex} is declared twice: ${name} (${src}) and ${prev_line}\n")
  endif()
  set(prev_addr ${addr})
  set(prev_line "${name} (${src})")
  string(APPEND table "    {${hex}u, 0u, &guest::${name}},\n")
  if(NOT DEFINED declared_${name})
    set(declared_${name} 1)
    string(APPEND decls "void ${name}();\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

if(NOT errors STREQUAL "")
  message(FATAL_ERROR "guest dispatch declarations are inconsistent:\n${errors}")
endif()

if(count EQUAL 0)
  set(table "    {0u, 0u, nullptr},\n")
endif()
set(cpp "// Generated from the GUEST_FUNCTION declarations. Do not edit.
#include \"host/core/dispatch.h\"

namespace guest {
${decls}}  // namespace guest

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
write_if_changed(${OUT_DIR}/guest_dispatch_table.cpp "${cpp}")

# Every title header that declares names, included together: GUEST_EXTERN defines gva::Name,
# so a name declared in two headers fails this unit with the compiler's redefinition error
# naming both places.
list(SORT names_headers)
set(names_unit "// Generated from the title headers that hold GUEST_EXTERN rows. Do not edit.\n")
foreach(h ${names_headers})
  string(APPEND names_unit "#include \"${h}\"\n")
endforeach()
write_if_changed(${OUT_DIR}/guest_names_together.cpp "${names_unit}")
