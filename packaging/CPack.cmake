# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh).
# Dependencies come from the binaries (dpkg-shlibdeps), not from a list.
set(CPACK_PACKAGE_NAME asaas-desktop)
set(CPACK_PACKAGE_VENDOR "Varden Sistemas")
set(CPACK_PACKAGE_CONTACT "Varden Sistemas <suporte@varden.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Asaas payment service")
# The summary above is the synopsis line; this is the long text after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Works with an account of Asaas, the Brazilian payment service, through its\n\
REST API v3: customers, charges by boleto, credit card or PIX, and\n\
subscriptions, in Portuguese windows. The API key is kept in the system\n\
keyring. Includes asaas-sandbox, a local stand-in of the service.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY asaas-desktop)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Loaded at run time, so the binaries do not name them: the keyring daemon
# and the Qt platform plugins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.varden.example/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Installed files only, owned by root.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
