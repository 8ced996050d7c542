# The 32-bit x86 Windows DLL (tessera.dll) and its test host
# (tessera_winhost.exe), cross-built with Debian's g++-mingw-w64-i686:
#
#   cmake -S . -B build/windows --toolchain cmake/mingw-i686.cmake
#   cmake --build build/windows
#
# Included by CMakeLists.txt when the target is Windows. The DLL is made from
# the same subsystem folders as the Linux library, with the Windows backend of
# the platform layer in place of the portable one, the C and C++ runtime
# libraries linked in statically, and an export table that holds exactly the
# command table's decorated names (_Name@16).

set(CMAKE_SHARED_LIBRARY_PREFIX "")

# Highway's headers from the build machine's libhwy-dev. Only the static target
# is compiled (HWY_COMPILE_ONLY_STATIC), so no Highway library is linked.
find_path(TESSERA_HWY_HEADERS hwy/highway.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TESSERA_HWY_HEADERS)
  message(FATAL_ERROR "Highway headers (hwy/highway.h) not found: install libhwy-dev")
endif()
# The folder holds hwy/ alone, so no other header of the build machine is seen.
set(TESSERA_HWY_INCLUDE ${CMAKE_BINARY_DIR}/hwy-include)
file(MAKE_DIRECTORY ${TESSERA_HWY_INCLUDE})
file(CREATE_LINK ${TESSERA_HWY_HEADERS}/hwy ${TESSERA_HWY_INCLUDE}/hwy SYMBOLIC)

set(TESSERA_OBJECTS)
foreach(sub IN LISTS TESSERA_SUBSYSTEMS)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${sub}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/platform/portable/")
  if(NOT sources)
    continue()
  endif()
  add_library(tessera_${sub} OBJECT ${sources})
  target_include_directories(tessera_${sub} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(tessera_${sub} SYSTEM PUBLIC ${TESSERA_HWY_INCLUDE})
  target_compile_definitions(tessera_${sub} PUBLIC HWY_COMPILE_ONLY_STATIC)
  target_compile_options(tessera_${sub} PRIVATE -fno-exceptions)
  list(APPEND TESSERA_OBJECTS $<TARGET_OBJECTS:tessera_${sub}>)
endforeach()

# The export list, from the command table's rows: "_Name@16 = Name@16" names
# the stdcall symbol of each export under its decorated name.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/exports/commands.def)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/exports/commands.def TESSERA_ROWS REGEX "^TESSERA_COMMAND\\(")
set(TESSERA_DEF "LIBRARY tessera.dll\nEXPORTS\n")
foreach(row IN LISTS TESSERA_ROWS)
  string(REGEX REPLACE "^TESSERA_COMMAND\\(([A-Za-z0-9_]+),.*" "\\1" name "${row}")
  string(APPEND TESSERA_DEF "  _${name}@16 = ${name}@16\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/tessera.def.tmp "${TESSERA_DEF}")
file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/tessera.def.tmp ${CMAKE_CURRENT_BINARY_DIR}/tessera.def ONLY_IF_DIFFERENT)

add_library(tessera_dll SHARED ${TESSERA_OBJECTS} ${CMAKE_CURRENT_BINARY_DIR}/tessera.def)
set_target_properties(tessera_dll PROPERTIES OUTPUT_NAME tessera RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Stripped: the symbol table would only tell the library's insides.
target_link_options(tessera_dll PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-undefined -s)
target_link_libraries(tessera_dll PRIVATE gdi32 user32 shell32 ole32)

# The test host: our runtime's Windows build, the replay of the native build's
# cases, the drawing reference and the folder dialog (tests/windows). It loads
# tessera.dll like any runtime, so it links none of the library's commands;
# the Windows drawing platform is built in too, to replay the reference
# pictures through it.
add_executable(
  tessera_winhost
  tests/windows/winhost.cpp
  tests/windows/replay.cpp
  tests/windows/reference.cpp
  tests/windows/folder.cpp
  src/runtime/runtime.cpp
  src/runtime/win32.cpp
  src/platform/win32/platform.cpp
  src/platform/raster.cpp)
target_include_directories(tessera_winhost PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src
                                                  ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(tessera_winhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(tessera_winhost PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(tessera_winhost PRIVATE gdi32 user32 shell32 ole32)
add_dependencies(tessera_winhost tessera_dll)
