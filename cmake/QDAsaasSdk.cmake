# Installed only on request: `cmake --install <build> --component sdk` lays out
# the whole SDK; the Debian packages take its two halves, the shared libraries
# (component libs) and the development files (component dev).
# The SDK: static and shared builds of the client, transport and QR libraries,
# their public headers in one include folder, a CMake package (QDAsaas) and
# pkg-config files. The in-tree static targets stay what the application and
# the tests link; the shared ones are built from the same objects.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(OpenSSL REQUIRED)

set(QD_SDK_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qdasaas)
set(QD_SDK_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QDAsaas)

# name: export name; static: the in-tree target; shared: its shared twin;
# headers: the public ones, relative to the target's folder.
set(QD_SDK_LIBS transport client qrencoder)
set(QD_SDK_transport_TARGET qd_transport)
set(QD_SDK_transport_HEADERS transport/QDCloud.h transport/QDCloudFailure.h)
set(QD_SDK_client_TARGET qd_client)
set(QD_SDK_client_HEADERS client/QDAsaas.h client/QDAsaasTypes.h client/QDAsaasFailure.h
  client/QDDateTime.h
  client/QDAsaasWebhooks.h client/QDWebhookReceiver.h client/QDAsaasFields.h
  client/QDAsaasFinance.h)
set(QD_SDK_qrencoder_TARGET qd_qrencoder)
set(QD_SDK_qrencoder_HEADERS qrcode/QDQrEncoder.h qrcode/QDQrData.h)
if(TARGET qd_qrcode)
  list(APPEND QD_SDK_LIBS qrcode)
  set(QD_SDK_qrcode_TARGET qd_qrcode)
  set(QD_SDK_qrcode_HEADERS qrcode/QDCloudQrCode.h qrcode/QDAsaasAux.h)
endif()

set(QD_SDK_INSTALL_TARGETS)
set(QD_SDK_PUBLIC_HEADERS)
foreach(name IN LISTS QD_SDK_LIBS)
  set(static ${QD_SDK_${name}_TARGET})
  set(shared ${static}_shared)
  foreach(h IN LISTS QD_SDK_${name}_HEADERS)
    list(APPEND QD_SDK_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/${h})
  endforeach()

  # Source-tree include paths must not leak into the installed package.
  get_target_property(dirs ${static} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped)
  foreach(d IN LISTS dirs)
    if(d MATCHES "^\\$<")
      list(APPEND wrapped "${d}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
    endif()
  endforeach()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${QD_SDK_INCLUDEDIR}>")
  set_target_properties(${static} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${wrapped}"
    POSITION_INDEPENDENT_CODE ON
    OUTPUT_NAME qdasaas-${name}
    EXPORT_NAME ${name}_static)

  add_library(${shared} SHARED $<TARGET_OBJECTS:${static}>)
  set_target_properties(${shared} PROPERTIES
    OUTPUT_NAME qdasaas-${name}
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    # Installed side by side, each finds its siblings where it lies: a
    # program's own run path does not reach its libraries' dependencies.
    INSTALL_RPATH "$ORIGIN"
    INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  target_compile_features(${shared} PUBLIC cxx_std_20)
  add_library(QDAsaas::${name} ALIAS ${shared})
  add_library(QDAsaas::${name}_static ALIAS ${static})
  list(APPEND QD_SDK_INSTALL_TARGETS ${static} ${shared})
endforeach()

# What each shared library needs: the static ones' links, with the in-tree
# static siblings swapped for their shared twins; only what the public
# headers expose stays public.
target_link_libraries(qd_transport_shared PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
target_link_libraries(qd_client_shared PUBLIC qd_transport_shared
                      PRIVATE nlohmann_json::nlohmann_json PkgConfig::PCRE2)
if(TARGET qd_qrcode)
  target_link_libraries(qd_qrcode_shared PUBLIC qd_qrencoder_shared Qt6::Gui)
endif()
# Exported headers name no sanitizer; a sanitized build's libraries need its
# runtime wherever they are linked.
if(QD_SANITIZE)
  foreach(t IN LISTS QD_SDK_INSTALL_TARGETS)
    target_link_options(${t} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  endforeach()
endif()

install(TARGETS ${QD_SDK_INSTALL_TARGETS} EXPORT QDAsaasTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev EXCLUDE_FROM_ALL
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev EXCLUDE_FROM_ALL
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs EXCLUDE_FROM_ALL
  INCLUDES DESTINATION ${QD_SDK_INCLUDEDIR})
install(FILES ${QD_SDK_PUBLIC_HEADERS} DESTINATION ${QD_SDK_INCLUDEDIR} COMPONENT dev
  EXCLUDE_FROM_ALL)
install(EXPORT QDAsaasTargets NAMESPACE QDAsaas:: DESTINATION ${QD_SDK_CMAKEDIR} COMPONENT dev
  EXCLUDE_FROM_ALL)

if(TARGET qd_qrcode)
  set(QD_SDK_WITH_QRCODE ON)
else()
  set(QD_SDK_WITH_QRCODE OFF)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QDAsaasConfig.cmake.in
  ${PROJECT_BINARY_DIR}/sdk/QDAsaasConfig.cmake INSTALL_DESTINATION ${QD_SDK_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/QDAsaasConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/sdk/QDAsaasConfig.cmake
  ${PROJECT_BINARY_DIR}/sdk/QDAsaasConfigVersion.cmake
  DESTINATION ${QD_SDK_CMAKEDIR} COMPONENT dev EXCLUDE_FROM_ALL)

set(QD_SDK_PC_NAMES qdasaas)
if(TARGET qd_qrcode)
  list(APPEND QD_SDK_PC_NAMES qdasaas-qrcode)
endif()
# Relative to the .pc file, so that `cmake --install --prefix` anywhere works.
file(RELATIVE_PATH QD_SDK_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(QD_SDK_PC_PREFIX "\${pcfiledir}/${QD_SDK_PC_UP}")
# A sanitized build's libraries need the sanitizer runtime first in the
# program, as the CMake package says above.
set(QD_SDK_PC_SANITIZE "")
if(QD_SANITIZE)
  set(QD_SDK_PC_SANITIZE " -fsanitize=address,undefined")
endif()
foreach(pc IN LISTS QD_SDK_PC_NAMES)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/sdk/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/sdk/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev EXCLUDE_FROM_ALL)
endforeach()

# The sdk component is both halves; install() takes one component per rule,
# so this rule installs the other two.
install(CODE "
  foreach(QD_SDK_PART IN ITEMS libs dev)
    set(CMAKE_INSTALL_COMPONENT \${QD_SDK_PART})
    include(\"${PROJECT_BINARY_DIR}/cmake_install.cmake\")
  endforeach()
  set(CMAKE_INSTALL_COMPONENT sdk)" COMPONENT sdk EXCLUDE_FROM_ALL)
