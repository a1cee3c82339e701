# The parts of the build that only the Windows programs need; nothing here
# happens in a build for any other system.
#  - GoogleTest for the cross build, built with the project's own toolchain
#    from the sources that Debian's googletest package installs (the host's
#    GoogleTest libraries are Linux libraries). find_package(GTest) then
#    finds these targets.
#  - Tests are listed when ctest runs them (PRE_TEST), under Wine, with time
#    to spare for its start.
#  - The application manifest (windows/grimspire.manifest) in every program:
#    UTF-8 as the active code page and long-path awareness.
#  - zlib as its static library (libz.a), never the import library of
#    zlib1.dll, whichever toolchain file made the build: grimkit.exe then
#    needs only the system's DLLs. This file comes before lib/, where
#    find_package(ZLIB) reads the variable.
if(NOT WIN32)
  return()
endif()

set(ZLIB_USE_STATIC_LIBS ON)

if(GRIM_BUILD_TESTS)
  set(GRIM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  if(NOT EXISTS ${GRIM_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${GRIM_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  include(FetchContent)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest SOURCE_DIR ${GRIM_GOOGLETEST_SOURCE} OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
  # Not our code: its warnings are not ours to fail on.
  foreach(target gtest gtest_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  endforeach()
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

  if(GRIM_WINE)
    # Every test runs through wine-run.sh (see there: one wineserver and one
    # start of Wine's services for a whole test run).
    set(GRIM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    get_filename_component(wine_folder ${GRIM_WINE} DIRECTORY)
    find_program(GRIM_WINESERVER NAMES wineserver HINTS ${wine_folder} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
    # Wine's first start in a new prefix takes 5 to 20 seconds: make the
    # prefix now, with the output going to a file.
    if(NOT EXISTS ${GRIM_WINE_PREFIX}/system.reg)
      message(STATUS "Making the Wine prefix ${GRIM_WINE_PREFIX}")
      execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                      OUTPUT_FILE ${CMAKE_BINARY_DIR}/wineprefix-setup.log
                      ERROR_FILE ${CMAKE_BINARY_DIR}/wineprefix-setup.log
                      TIMEOUT 180)
    endif()
  endif()
endif()

enable_language(RC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/grimspire.rc.in ${CMAKE_BINARY_DIR}/grimspire.rc @ONLY)

# At the end of the configure step, every executable gets the manifest.
function(grim_embed_windows_manifest directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/grimspire.rc)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    grim_embed_windows_manifest(${subdirectory})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL grim_embed_windows_manifest ${CMAKE_SOURCE_DIR})
