# The Debian packages: zorvik (the desktop app) and zorvik-service (the
# reference service with its system unit), made from these install rules by
# CPack's DEB generator. scripts/package runs it; scripts/test-packages checks,
# installs and removes what it makes.
# Packages are made from a native, uninstrumented build only.
if(CMAKE_CROSSCOMPILING OR ZORVIK_SANITIZE OR ZORVIK_FUZZ)
  return()
endif()
include(GNUInstallDirs)

set(ZORVIK_APP_ID com.zorvik.Zorvik)
set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# The app's icon at the theme's sizes, drawn from the art the app's own icon is made of.
add_executable(zorvik_icon_rasterize ${CMAKE_SOURCE_DIR}/platform/assets/tools/rasterize.cpp)
target_link_libraries(zorvik_icon_rasterize PRIVATE Qt6::Gui Qt6::Svg)
set(icon_art ${CMAKE_SOURCE_DIR}/platform/assets/tools/art/app_icon.svg)
set(icon_files)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(icon ${packaging_out}/icons/${size}x${size}/${ZORVIK_APP_ID}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:zorvik_icon_rasterize> ${icon_art} ${icon} ${size} ${size}
    DEPENDS zorvik_icon_rasterize ${icon_art}
    VERBATIM)
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT app)
endforeach()
install(FILES ${icon_art} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZORVIK_APP_ID}.svg COMPONENT app)

# Debian wants its changelogs and manual pages compressed, reproducibly (no name, no time).
set(compressed_files)
function(zorvik_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.plain
    COMMAND gzip -9nf ${output}.plain
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.plain.gz ${output}
    DEPENDS ${source}
    VERBATIM)
  set(compressed_files ${compressed_files} ${output} PARENT_SCOPE)
endfunction()
zorvik_gzip(${packaging_src}/changelog ${packaging_out}/changelog.gz)
zorvik_gzip(${packaging_src}/app/zorvik.6 ${packaging_out}/zorvik.6.gz)
zorvik_gzip(${packaging_src}/service/zorvik-service.8 ${packaging_out}/zorvik-service.8.gz)
add_custom_target(zorvik_package_files ALL DEPENDS ${icon_files} ${compressed_files})

install(TARGETS zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES ${packaging_src}/app/${ZORVIK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${packaging_src}/app/${ZORVIK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(FILES ${packaging_out}/zorvik.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT app)
install(FILES ${packaging_src}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvik COMPONENT app)

if(TARGET zorvik-service)
  install(TARGETS zorvik-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
  # One unit for the service, and a template for instances of their own
  # (zorvik-service@NAME.service keeps its state in /var/lib/zorvik-service-NAME).
  set(UNIT_TITLE "")
  set(UNIT_STATE zorvik-service)
  set(UNIT_PORT 28443)
  configure_file(${packaging_src}/service/zorvik-service.service.in
                 ${packaging_out}/zorvik-service.service @ONLY)
  set(UNIT_TITLE " (instance %i)")
  set(UNIT_STATE zorvik-service-%i)
  configure_file(${packaging_src}/service/zorvik-service.service.in
                 ${packaging_out}/zorvik-service@.service @ONLY)
  # Debian 12 keeps system units under /lib until its /usr merge is finished.
  install(FILES ${packaging_out}/zorvik-service.service ${packaging_out}/zorvik-service@.service
          DESTINATION /lib/systemd/system COMPONENT service)
  install(FILES ${packaging_src}/service/zorvik-service.sysusers
          DESTINATION lib/sysusers.d RENAME zorvik-service.conf
          COMPONENT service)
  install(FILES ${packaging_src}/service/zorvik-service.tmpfiles
          DESTINATION lib/tmpfiles.d RENAME zorvik-service.conf
          COMPONENT service)
  install(PROGRAMS ${packaging_src}/service/first-start
          DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zorvik-service COMPONENT service)
  install(FILES ${packaging_out}/zorvik-service.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
          COMPONENT service)
  install(FILES ${packaging_src}/copyright ${packaging_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvik-service COMPONENT service)
endif()

# The small driver that scripts/test-packages loads into the installed app (as a
# Qt generic plugin) to sign in through its sign-in view as a user would.
add_library(zorvik_signin_driver MODULE ${packaging_src}/driver/signin_driver.cpp)
target_link_libraries(zorvik_signin_driver PRIVATE Qt6::Widgets)
set_target_properties(zorvik_signin_driver PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${packaging_out}/plugins/generic)

# scripts/package builds what the packages hold; installing builds nothing more.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorvik")
# Whoever builds the packages for others names themselves here.
set(ZORVIK_PACKAGE_MAINTAINER "Zorvik maintainers <maintainers@zorvik.invalid>" CACHE STRING
    "The Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${ZORVIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app)
if(TARGET zorvik-service)
  list(APPEND CPACK_COMPONENTS_ALL service)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_APP_PACKAGE_NAME zorvik)
# A client of an online service, installed in /usr/bin (policy keeps the section
# "games" for programs in /usr/games).
set(CPACK_DEBIAN_APP_PACKAGE_SECTION net)
# What the app loads at run time and no linker sees: the game engine's QML
# modules, the WebP reader for covers and avatars, and a font for its Chinese.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, \
qml6-module-qtquick-window, qml6-module-qtquick-layouts, qml6-module-qtmultimedia, \
qml6-module-qtquick-localstorage, qt6-image-formats-plugins, fonts-noto-cjk")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, qt6-wayland")
set(CPACK_COMPONENT_APP_DESCRIPTION "play turn-based games with friends
Zorvik is the client of a small online platform where friends play
turn-based games together: sign in, keep friends and chat with them, open a
friend room with a four-digit code, download a game from the platform's
signed catalog and play the match inside the app. Its interface is in
Simplified Chinese.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME zorvik-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
# The SQLite driver is a plugin; PostgreSQL's is there for those who keep the data in it.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, systemd | systemd-standalone-sysusers, systemd | systemd-standalone-tmpfiles")
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS "libqt6sql6-psql, postgresql")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${packaging_src}/service/postinst ${packaging_src}/service/prerm ${packaging_src}/service/postrm)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "reference service of the Zorvik game platform
zorvik-service is the platform service that the Zorvik app talks to: accounts,
friends and chats, friend rooms, matches judged by the games' rules, the
signed game catalog and the app's installers, over HTTPS and secure
WebSockets. A small group of friends can run it themselves; it keeps its
data in SQLite or PostgreSQL.

This package runs it as the system unit zorvik-service.service, as its own
system user, with its state under /var/lib/zorvik-service.")

include(CPack)
