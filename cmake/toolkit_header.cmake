# The toolkit's installed header, zebavi40/toolkit.h: imaging/toolkit.h and
# every header of the tree it includes, in one file whose parts come after
# the parts they need. Hosts then put the installed include folder on their
# path and nothing of the tree's own layout (imaging/, platform/). The list
# is found by following the includes, so it cannot drift from the code; a
# header that gains an include runs the configuration again.
#
# Test hooks and the library's inner headers (handle tables, locked blocks,
# the palette and device-bitmap tables) are never included by the toolkit's
# headers, so they stay out; the install tests check both.

# Appends to `ordered` the tree's headers that `current` includes, directly
# or not, each after the ones it includes, then `current` itself.
function(zebavi_header_closure current ordered)
  set(seen ${${ordered}})
  if(current IN_LIST seen)
    return()
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${current}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/${current}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    zebavi_header_closure("${included}" seen)
  endforeach()
  list(APPEND seen "${current}")
  set(${ordered} ${seen} PARENT_SCOPE)
endfunction()

# Writes the one-file header to `output` (rewritten only when it changes).
function(zebavi_write_toolkit_header header output)
  set(parts)
  zebavi_header_closure("${header}" parts)
  set(system_includes)
  set(body)
  foreach(part IN LISTS parts)
    # The text stays one string: the tree's own includes and include guards
    # go, the system's includes move to the top.
    file(READ "${PROJECT_SOURCE_DIR}/${part}" text)
    set(text "\n${text}")
    string(REGEX REPLACE "\n#pragma once[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\n#include \"[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "\n#include <[^\n]*" found "${text}")
    list(APPEND system_includes ${found})
    string(REGEX REPLACE "\n#include <[^\n]*" "" text "${text}")
    string(APPEND body "\n// ---- ${part}${text}")
  endforeach()
  list(REMOVE_DUPLICATES system_includes)
  list(SORT system_includes)
  string(REPLACE ";" "" system_includes "${system_includes}")
  set(content "// zebavi40/toolkit.h - the imaging toolkit of zebavi40 for C++17 hosts:
// 8-bit packed bitmaps and palettes, transfers and scaled transfers, colour
// tables, fill and pixel access, palette files, remapping and cropping. Every
// name is in namespace zebavi. Link the static library zebavi40-toolkit
// (CMake: zebavi40::zebavi40-toolkit; pkg-config: zebavi40-toolkit).
//
// Made from the library's own headers when the library is built, each part
// headed by the header it comes from; edit those, not this file.
#ifndef ZEBAVI40_TOOLKIT_H
#define ZEBAVI40_TOOLKIT_H
${system_includes}
${body}
#endif // ZEBAVI40_TOOLKIT_H
")
  file(WRITE "${output}.new" "${content}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()
