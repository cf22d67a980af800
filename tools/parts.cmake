# The tool's parts: everything but main, in a library of its own that the
# tool links and the tests run in-process too (the repair over thousands of
# files, the commands under injected faults). Included by tools/CMakeLists.txt
# and, in a tree built without the tool, by tests/CMakeLists.txt alone.
set(ZEBAVI_TOOL_DIR ${PROJECT_SOURCE_DIR}/tools)
file(GLOB ZEBAVI_TOOL_SOURCES CONFIGURE_DEPENDS
  ${ZEBAVI_TOOL_DIR}/support/*.cpp
  ${ZEBAVI_TOOL_DIR}/formats/*.cpp
  ${ZEBAVI_TOOL_DIR}/movies/*.cpp
  ${ZEBAVI_TOOL_DIR}/commands/*.cpp)
if(WIN32)
  list(FILTER ZEBAVI_TOOL_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER ZEBAVI_TOOL_SOURCES EXCLUDE REGEX "_windows\\.cpp$")
endif()
set(ZEBAVI_TOOL_MAIN ${ZEBAVI_TOOL_DIR}/commands/main.cpp)
list(REMOVE_ITEM ZEBAVI_TOOL_SOURCES ${ZEBAVI_TOOL_MAIN})
add_library(zebavi_tool_parts STATIC ${ZEBAVI_TOOL_SOURCES})
target_include_directories(zebavi_tool_parts PUBLIC ${ZEBAVI_TOOL_DIR})
include(${PROJECT_SOURCE_DIR}/cmake/stb.cmake)
target_include_directories(zebavi_tool_parts SYSTEM PRIVATE ${ZEBAVI_STB_INCLUDE_DIR})
target_link_libraries(zebavi_tool_parts PUBLIC zebavi40_static)
