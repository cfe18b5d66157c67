# The Debian packages: `cpack -G DEB` in a build folder (scripts/package.sh),
# one package per install component. Dependencies of programs and libraries
# come from the binaries (dpkg-shlibdeps), not from a list.
set(CPACK_PACKAGE_NAME asaas-desktop)
set(CPACK_PACKAGE_VENDOR "${QD_PROJECT_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${QD_PROJECT_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QD_PACKAGE_COMPONENTS})
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE asaas-desktop)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QD_PROJECT_URL}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Installed files only, owned by root.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The synopsis (one line) and the long text after it, per package.
macro(qd_package component section summary description)
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${QD_PACKAGE_${component}})
  set(CPACK_DEBIAN_${C}_PACKAGE_SECTION ${section})
  set(CPACK_COMPONENT_${C}_DESCRIPTION "${summary}\n${description}")
endmacro()

qd_package(desktop misc "desktop client for the Asaas payment service"
"Works with an account of Asaas, the Brazilian payment service, through its
REST API v3: customers, charges by boleto, credit card or PIX, and
subscriptions, in Portuguese windows. The API key is kept in the system
keyring.")
# Loaded at run time, so the binary does not name them: the keyring daemon
# and the Qt platform plugins.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The "Painel"'s charts.
string(APPEND CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS ", libqt6charts6")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "asaas-sandbox, asaas-cli")

qd_package(cli utils "command-line tool for the Asaas payment service"
"Lists, shows, creates and deletes the customers, charges and subscriptions
of an Asaas account from scripts, prints a charge's PIX payload or boleto
line, and exports lists as a table, JSON or CSV. The API key comes from the
environment or from the system keyring entry of asaas-desktop.")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "bash-completion")

qd_package(sandbox devel "local stand-in of the Asaas payment service"
"Answers, over HTTPS on the loopback address with its state in memory, the
part of the Asaas REST API v3 that asaas-desktop and the client library use,
with demo data, a clock that can be moved on and payers that can be made to
pay, so that they can be tried and tested without an account or a network.")
# Up to 1.0.1 the application's package carried the sandbox.
set(CPACK_DEBIAN_SANDBOX_PACKAGE_REPLACES "asaas-desktop (<< 1.1.0)")
set(CPACK_DEBIAN_SANDBOX_PACKAGE_BREAKS "asaas-desktop (<< 1.1.0)")

qd_package(libs libs "client library for the Asaas payment service"
"Shared libraries of the C++ client for the REST API v3 of Asaas, the
Brazilian payment service: the HTTPS transport, the records and operations,
the QR Code encoder and the PIX QR Code image.")
# A shlibs file, so that what links these libraries depends on this version
# or later; ldconfig runs by trigger (DebFixup.cmake).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(${CMAKE_CURRENT_LIST_DIR}/libqdasaas1.triggers
               ${CMAKE_CURRENT_BINARY_DIR}/libs-control/triggers COPYONLY)
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/libs-control/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebFixup.cmake)

qd_package(dev libdevel "client library for the Asaas payment service (development files)"
"Headers, static libraries, the CMake package (find_package(QDAsaas)) and
pkg-config files (qdasaas, qdasaas-qrcode) of the C++ client for the REST API
v3 of Asaas, with example programs.")
set(CPACK_COMPONENT_DEV_DEPENDS libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# What the CMake package and the pkg-config files ask for when a program is
# built against the libraries.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libcurl4-openssl-dev | libcurl-dev, libssl-dev, nlohmann-json3-dev, libpcre2-dev, pkgconf | pkg-config")
if(QD_SDK_WITH_QRCODE)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", qt6-base-dev")
endif()
include(CPack)
