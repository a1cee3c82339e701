# Cross build of the Windows programs on a Debian host: mingw-w64 for
# x86_64, programs linked statically (no libstdc++, libgcc or winpthread DLL
# beside them), tests run under Wine.
#
#   cmake --preset windows      (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
#
# Debian packages: g++-mingw-w64-x86-64-posix and wine64. The "-posix"
# compilers use the POSIX threading model, which std::thread and GoogleTest
# need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GRIM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GRIM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRIM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GRIM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GRIM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the programs need the compiler's runtime DLLs and do not
# start on a machine (or a Wine prefix) that lacks them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# zlib comes from the Debian package libz-mingw-w64-dev, in the root above;
# cmake/windows.cmake asks for its static library.

# Programs built for the build's own use run through Wine. (With the tests,
# cmake/windows.cmake puts cmake/windows/wine-run.sh in its place: a prefix in
# the build tree and one wineserver for a whole test run.)
find_program(GRIM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GRIM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${GRIM_WINE})
endif()
