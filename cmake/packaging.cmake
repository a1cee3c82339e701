# Install rules and the release packages.
#
#   cmake --install build/release --prefix ~/.local   # bin/ and share/doc/grimspire-tools/
#   scripts/package.sh                                # every package into build/packages/
#
# Linux: a .tar.gz and a Debian package (programs in /usr/bin, README.md,
# LICENSE and the Debian copyright file in /usr/share/doc/grimspire-tools/).
# Windows: a .zip with the four programs, README.md and LICENSE side by side.
# Only the programs are installed, never tests, benchmarks or fuzz targets.
# The README of the packages is README.md without its parts for developers
# (each between "<!-- developer -->" and "<!-- /developer -->" lines), which
# speak of this tree's scripts/ and build/ folders.
set(GRIM_PACKAGE_NAME grimspire-tools)
set(GRIM_PACKAGE_VERSION ${PROJECT_VERSION})
set(GRIM_PACKAGE_CONTACT "Grimspire tools team <tools@grimspire-tools.invalid>")
set(GRIM_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)

file(READ ${PROJECT_SOURCE_DIR}/README.md readme_left)
set(readme_for_users "")
set(developer_start "<!-- developer -->\n")
set(developer_end "<!-- /developer -->\n")
string(LENGTH "${developer_end}" developer_end_length)
while(TRUE)
  string(FIND "${readme_left}" "${developer_start}" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${readme_left}" 0 ${start} before)
  string(APPEND readme_for_users "${before}")
  string(SUBSTRING "${readme_left}" ${start} -1 readme_left)
  string(FIND "${readme_left}" "${developer_end}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "README.md: a \"<!-- developer -->\" part without its end")
  endif()
  math(EXPR end "${end} + ${developer_end_length}")
  string(SUBSTRING "${readme_left}" ${end} -1 readme_left)
endwhile()
string(APPEND readme_for_users "${readme_left}")
file(WRITE ${GRIM_PACKAGE_DOCS}/README.md "${readme_for_users}")

# Debian's machine-readable copyright file, with the licence text of LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright "Upstream-Name: ${GRIM_PACKAGE_NAME}\n")
string(APPEND copyright "Upstream-Contact: ${GRIM_PACKAGE_CONTACT}\n\n")
string(APPEND copyright "Files: *\nCopyright: 2026 The Grimspire data tools authors\nLicense: Expat\n")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND copyright " .\n")
  else()
    string(APPEND copyright " ${line}\n")
  endif()
endforeach()
file(WRITE ${GRIM_PACKAGE_DOCS}/copyright "${copyright}")

if(WIN32)
  set(GRIM_INSTALL_PROGRAMS .)
  set(GRIM_INSTALL_DOCS .)
else()
  include(GNUInstallDirs)
  set(GRIM_INSTALL_PROGRAMS ${CMAKE_INSTALL_BINDIR})
  set(GRIM_INSTALL_DOCS ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GRIM_PACKAGE_NAME})
endif()
install(TARGETS Pigmentor Unbaler Soundsift grimkit RUNTIME DESTINATION ${GRIM_INSTALL_PROGRAMS})
install(FILES ${GRIM_PACKAGE_DOCS}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${GRIM_INSTALL_DOCS})
if(NOT WIN32)
  install(FILES ${GRIM_PACKAGE_DOCS}/copyright DESTINATION ${GRIM_INSTALL_DOCS})
endif()

set(CPACK_PACKAGE_NAME ${GRIM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${GRIM_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Grimspire data tools authors")
set(CPACK_PACKAGE_CONTACT "${GRIM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console tools for Grimspire's data files: SSH textures to TGA, VEZODUZA archives, SDT sound banks")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${GRIM_PACKAGE_DOCS}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRIM_PACKAGE_CONTACT}")
  # The C and C++ runtime libraries the programs were linked with.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The .deb installs below /usr (CPack's default for it); the .tar.gz holds
  # bin/ and share/ for any prefix.
endif()
include(CPack)
