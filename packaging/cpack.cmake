# One Debian package, `tavo`: the app, the daemon with its systemd units and sysusers.d entry, the
# progress shim and the desktop integration. Built from the current build tree; nothing rebuilds.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "tavo package: CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}; the .deb installs under it "
                 "while the daemon and the units name paths under it too")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "TAVO Linux team <linux@tavo.example>")
set(CPACK_PACKAGE_VENDOR "TAVO")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zero-trust remote access client for Linux desktops")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TAVO Zero Trust signs in to the TAVO service, lists the access endpoints
the user may reach and connects to them through an OpenConnect tunnel.
.
The package holds the desktop app (tavo) and its root network service
(tavo-daemon), which systemd starts on demand through a socket that only
members of group tavo may use.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Libraries the binaries link come from dpkg-shlibdeps; what is loaded at run time is named here:
# libopenconnect (dlopen), the QML modules and the SVG image plugin of the window, systemd for
# socket activation and sysusers (the maintainer scripts also use init-system-helpers, which is
# essential), and a font with Chinese glyphs: every text of the interface is Chinese, no font is
# bundled, and a system without one renders boxes. The alternatives are the families the theme
# looks for, best first; apt installs the first when none is there. Qt's translations put the
# toolkit's own texts (dialog buttons, a text field's menu) in Chinese too. The file chooser of the
# diagnostics export is Qt Quick's dialog (with its folder model) where no desktop provides one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/shim)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libopenconnect5, systemd, libqt6svg6, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-droid-fallback, qt6-translations-l10n, qt6-wayland")
# The window runs natively on Wayland desktops (Qt's Wayland platform plugin, above). A Secret Service
# keeps the sign-in across restarts; xdg-open shows the installation help.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
