# Boost.Beast and Boost.Asio, header-only, for grimkit serve: the target
# grim_boost_headers. A Linux build takes them from the system (Debian's
# libboost-dev). The Windows build has no Boost of its own: it takes the
# host's boost/ folder alone (a link to it in the build tree, so that no
# other header of the host comes into the cross build) and the Winsock
# libraries Asio calls.
find_path(GRIM_BOOST_INCLUDE boost/beast.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          DOC "the folder that holds boost/ (Debian package libboost-dev)")
if(NOT GRIM_BOOST_INCLUDE)
  message(FATAL_ERROR "no Boost.Beast headers found (Debian package libboost-dev)")
endif()
add_library(grim_boost_headers INTERFACE)
if(WIN32)
  set(grim_boost_only ${CMAKE_BINARY_DIR}/boost-headers)
  file(MAKE_DIRECTORY ${grim_boost_only})
  file(CREATE_LINK ${GRIM_BOOST_INCLUDE}/boost ${grim_boost_only}/boost SYMBOLIC)
  target_include_directories(grim_boost_headers SYSTEM INTERFACE ${grim_boost_only})
  # Windows 7's API, the least Asio asks for.
  target_compile_definitions(grim_boost_headers INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)
  target_link_libraries(grim_boost_headers INTERFACE ws2_32 mswsock)
else()
  target_include_directories(grim_boost_headers SYSTEM INTERFACE ${GRIM_BOOST_INCLUDE})
endif()
# Asio without the deprecated names and without Boost's compiled parts.
target_compile_definitions(grim_boost_headers INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW
                                                        BOOST_ASIO_DISABLE_BOOST_DATE_TIME BOOST_ERROR_CODE_HEADER_ONLY)
