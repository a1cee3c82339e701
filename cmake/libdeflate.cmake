# libdeflate, the PNG writer's compressor, as the target grim::libdeflate.
#  - Linux and the other systems: the system's library and header (Debian's
#    libdeflate-dev).
#  - Windows: Debian has no mingw build of it, so the Windows build compiles
#    Debian's own source package of it (unpacked under build/ by
#    scripts/fetch-libdeflate-source.sh, never kept in the tree) into a
#    static library with the build's own toolchain.
if(TARGET grim::libdeflate)
  return()
endif()

if(NOT WIN32)
  find_path(GRIM_LIBDEFLATE_INCLUDE libdeflate.h)
  find_library(GRIM_LIBDEFLATE_LIBRARY NAMES deflate)
  if(NOT GRIM_LIBDEFLATE_INCLUDE OR NOT GRIM_LIBDEFLATE_LIBRARY)
    message(FATAL_ERROR "libdeflate not found (Debian package libdeflate-dev: scripts/setup.sh build)")
  endif()
  add_library(grim::libdeflate UNKNOWN IMPORTED)
  set_target_properties(grim::libdeflate PROPERTIES IMPORTED_LOCATION ${GRIM_LIBDEFLATE_LIBRARY}
                                                    INTERFACE_INCLUDE_DIRECTORIES ${GRIM_LIBDEFLATE_INCLUDE})
  return()
endif()

# The newest unpacked source below build/libdeflate-source/, unless named.
file(GLOB grim_libdeflate_found LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/build/libdeflate-source/libdeflate-*)
list(SORT grim_libdeflate_found COMPARE NATURAL ORDER DESCENDING)
list(POP_FRONT grim_libdeflate_found grim_libdeflate_default)
set(GRIM_LIBDEFLATE_SOURCE "${grim_libdeflate_default}" CACHE PATH "Debian's libdeflate source package, unpacked")
if(NOT EXISTS "${GRIM_LIBDEFLATE_SOURCE}/libdeflate.h")
  message(FATAL_ERROR "no libdeflate source in '${GRIM_LIBDEFLATE_SOURCE}': run scripts/fetch-libdeflate-source.sh")
endif()
enable_language(C)
file(GLOB grim_libdeflate_sources ${GRIM_LIBDEFLATE_SOURCE}/lib/*.c ${GRIM_LIBDEFLATE_SOURCE}/lib/x86/*.c)
add_library(grim_libdeflate STATIC ${grim_libdeflate_sources})
target_include_directories(grim_libdeflate SYSTEM PUBLIC ${GRIM_LIBDEFLATE_SOURCE})
set_target_properties(grim_libdeflate PROPERTIES C_STANDARD 99 COMPILE_WARNING_AS_ERROR OFF)
# Not our code: its warnings are not ours to fail on. (Without
# LIBDEFLATE_DLL its header declares the functions for static linking.)
target_compile_options(grim_libdeflate PRIVATE -O2 -w)
add_library(grim::libdeflate ALIAS grim_libdeflate)
