# Included right after project() in the Windows cross build: builds (once,
# into a cache) the Windows libcurl and GoogleTest from Debian's sources and
# makes find_package find them, and makes the Windows API's wide-character
# forms the default ones, as the host's strings are wide.
if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Windows"))
  return()
endif()

set(VARDEL_WINDOWS_CACHE "${CMAKE_SOURCE_DIR}/.cache/windows" CACHE PATH
    "Where the Windows builds of libcurl and GoogleTest are kept")

execute_process(
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build-deps.sh ${VARDEL_WINDOWS_CACHE}
  OUTPUT_VARIABLE _vardel_deps
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _vardel_deps "${_vardel_deps}")
list(APPEND CMAKE_FIND_ROOT_PATH ${_vardel_deps})
message(STATUS "Windows libraries from Debian's sources: ${_vardel_deps}")
unset(_vardel_deps)

# windows.h without its rarely used parts (and their global names, such as
# `byte`) and without the min and max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# The tests run under Wine; its prefix is made now, so that the first test
# program does not spend its time-out waiting for it.
execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit
  OUTPUT_QUIET ERROR_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
