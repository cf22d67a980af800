# Checks that every project include points down the layers of
# docs/ARCHITECTURE.md, or sideways inside one layer.
# Run as: cmake -DSOURCE_DIR=<tree> -P cmake/check_layers.cmake
#
# Each layer lists the folders its files may include (its own included).
set(layers
  "platform/os:platform/os"
  "platform/base:platform/base"
  "platform/riff:platform/riff,platform/base,platform/os"
  "platform/display:platform/display,platform/base,platform/os"
  "avi:avi,platform/riff,platform/base"
  "imaging:imaging,platform/display,platform/base"
  # The tool is a host: the C header, the toolkit and the layers under it,
  # never the file core, the RIFF services or the system layer; its own
  # folders are layers too.
  "tools/support:support,imaging,platform/display,platform/base"
  "tools/formats:formats,support,imaging,platform/display,platform/base"
  "tools/movies:movies,formats,support,imaging,platform/display,platform/base"
  "tools/commands:commands,movies,formats,support,imaging,platform/display,platform/base")

set(failures 0)
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    # Quoted includes, and bracketed ones that name a folder of the tree.
    file(STRINGS "${source}" includes
      REGEX "^#include (\"|<(avi|imaging|platform|tools)/)")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include [\"<]([^\">]+)[\">].*" "\\1" included "${line}")
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${included}" "${prefix}/" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        message(SEND_ERROR "${shown} includes ${included}: not below ${folder}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) run against the layers")
endif()
message(STATUS "every include points down the layers")
