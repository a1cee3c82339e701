# grimkit serve: the game files its tests run on, and the tests of the
# server with plain HTTP requests (Debian's /usr/bin/python3, whatever
# python3 comes first on PATH).
add_executable(grimkit_make_serve_fixtures ${CMAKE_CURRENT_LIST_DIR}/make_serve_fixtures.cpp)
target_link_libraries(grimkit_make_serve_fixtures PRIVATE pigmentor_fixtures soundsift_fixtures unbaler_fixtures grim_vag)
grim_warnings(grimkit_make_serve_fixtures)

# The pieces of the API that need no socket (src/serve/ for its own headers).
grim_add_test(grimkit_serve_tests TOOL grimkit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_api_test.cpp
  LIBS grimkit_core unbaler_fixtures soundsift_fixtures pigmentor_fixtures)
target_include_directories(grimkit_serve_tests PRIVATE ${PROJECT_SOURCE_DIR}/programs/grimkit/src)

if(NOT WIN32)
  add_test(NAME grimkit.serve.Security
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/security_test.py $<TARGET_FILE:grimkit>
                   $<TARGET_FILE:grimkit_make_serve_fixtures>)
  set_tests_properties(grimkit.serve.Security PROPERTIES TIMEOUT 120)
endif()

# The page in headless Chromium (tests/browser/): screenshots of its views go
# to serve-screenshots/ in the build folder.
if(NOT WIN32)
  add_test(NAME grimkit.serve.Browser
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/browser/serve_browser_test.py $<TARGET_FILE:grimkit>
                   $<TARGET_FILE:grimkit_make_serve_fixtures> ${CMAKE_BINARY_DIR}/serve-screenshots)
  set_tests_properties(grimkit.serve.Browser PROPERTIES TIMEOUT 240 PROCESSORS 2)
endif()

# The Windows program under Wine, asked from the host.
if(WIN32 AND GRIM_WINE)
  add_test(NAME grimkit.serve.UnderWine
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/wine_test.py ${CMAKE_BINARY_DIR}/wine-run.sh
                   $<TARGET_FILE:grimkit>
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(grimkit.serve.UnderWine PROPERTIES TIMEOUT 180)
endif()
