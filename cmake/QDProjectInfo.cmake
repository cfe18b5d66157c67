# Who makes this and where it lives: one place for the desktop metainfo, the
# Debian packages, the copyright file, and the SDK's CMake and pkg-config files.
set(QD_PROJECT_URL "https://www.varden.example/asaas-desktop/"
    CACHE STRING "The project's public address (home page and source), ending in /")
set(QD_PROJECT_MAINTAINER "Varden Sistemas <suporte@varden.example>"
    CACHE STRING "Name and address of whoever answers for the packages")
set(QD_PROJECT_VENDOR "Varden Sistemas")
# One licence, spelt as SPDX and DEP-5 both name it.
set(QD_PROJECT_LICENSE MIT)
# AppStream component id (reverse DNS of the maker's domain).
set(QD_APPSTREAM_ID br.com.varden.asaas_desktop)
# Where the published screenshots of the scripted walk (scripts/run.sh) live.
set(QD_PROJECT_SCREENSHOTS "${QD_PROJECT_URL}screenshots/")

# Libraries go to Debian's multiarch folder (lib/x86_64-linux-gnu) whatever
# the prefix, where pkg-config and CMake look for them, cross builds included.
# Chosen once per build folder; a LIBDIR given other than "lib" is kept.
if(NOT QD_MULTIARCH_LIBDIR_SET AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version
   AND (NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (LIBDIR)" FORCE)
  set(QD_MULTIARCH_LIBDIR_SET ON CACHE INTERNAL "")
endif()
