# The Debian package (scripts/package.sh): what `cmake --install` puts under
# /usr, stripped, with the dependencies dpkg-shlibdeps reads off the programs
# and those it cannot see because they are loaded or started at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Torvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop trading client for the Betdaq betting exchange")
# Read here: CPack would escape the file's apostrophes for XML.
file(READ ${CMAKE_SOURCE_DIR}/desktop/package-description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# Installed with the prefix /usr under a staging DESTDIR, so the menu entry
# written at install time names /usr/bin/torvex.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # torvex_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Torvex developers <dev@torvex.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Beyond the libraries the programs link:
# - libsecret-1-0: QtKeychain opens it at run time to reach the desktop's
#   keyring (Secret Service); without it no password is kept.
# - libqt6webengine6-data: the resources and locales the chart window's web
#   page reads (libqt6webenginecore6 pulls it in today; the page needs it).
#   The process the page runs in, libqt6webenginecore6-bin, comes from the
#   library's shlibs.
# - ca-certificates: the exchange is reached over HTTPS.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, libqt6webengine6-data, ca-certificates")
# A desktop session normally has these: a keyring that answers on the session
# bus, and Qt's Wayland platform plugin (Qt's X11 and offscreen plugins come
# with libqt6gui6; without the Wayland one Qt runs through XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | kwalletmanager, default-dbus-session-bus | dbus-session-bus, qt6-wayland")

include(CPack)
