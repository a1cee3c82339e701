# Install rules and the release packages.
#
#   cmake --install build/release --prefix ~/.local   # bin/ and share/doc/grimspire-tools/
#   scripts/package.sh                                # every package into build/packages/
#
# Linux: a .tar.gz and a Debian package (programs in /usr/bin, README.md and
# LICENSE in /usr/share/doc/grimspire-tools/). Windows: a .zip with the three
# programs, README.md and LICENSE side by side. Only the programs are
# installed, never tests, benchmarks or fuzz targets.
set(GRIM_PACKAGE_NAME grimspire-tools)
set(GRIM_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
  set(GRIM_INSTALL_PROGRAMS .)
  set(GRIM_INSTALL_DOCS .)
else()
  include(GNUInstallDirs)
  set(GRIM_INSTALL_PROGRAMS ${CMAKE_INSTALL_BINDIR})
  set(GRIM_INSTALL_DOCS ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GRIM_PACKAGE_NAME})
endif()
install(TARGETS Pigmentor Unbaler Soundsift RUNTIME DESTINATION ${GRIM_INSTALL_PROGRAMS})
# grimkit joins once its image and sound parts are in the tree.
if(TARGET grimkit)
  install(TARGETS grimkit RUNTIME DESTINATION ${GRIM_INSTALL_PROGRAMS})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${GRIM_INSTALL_DOCS})

set(CPACK_PACKAGE_NAME ${GRIM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${GRIM_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Grimspire data tools authors")
set(CPACK_PACKAGE_CONTACT "The Grimspire data tools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console tools for Grimspire's data files: SSH textures to TGA, VEZODUZA archives, SDT sound banks")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Grimspire data tools authors")
  # The C and C++ runtime libraries the programs were linked with.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The .deb installs below /usr (CPack's default for it); the .tar.gz holds
  # bin/ and share/ for any prefix.
endif()
include(CPack)
