# `make package` (cpack -G DEB): the Debian package quorvel, with everything cmake/Install.cmake
# installs under /usr. Depends comes from the programs' shared libraries (dpkg-shlibdeps) plus
# what the windows load at run time and no linker sees: the fonts of the printouts and the Polish
# texts of Qt's own dialogs, and the SVG plugins that draw the windows' icons.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELKORA SA")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.velkora.pl")
# The first line is the synopsis; the rest, indented by CPack, the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "browser of the archive of Polish fiscal devices
Quorvel reads the fiscal memory and the electronic copy of cash registers,
fiscal printers and a taxi meter over a serial port or the communication hub,
keeps them in an archive on disc, finds receipts, prints daily and periodic
reports and burns the archive to a disc. The package holds the desktop program
quorvel, the command-line program quorvel-cli, the hub quorvel-commhub and the
device simulators quorvel-sim.
.
Przeglądarka archiwum polskich urządzeń fiskalnych: odczytuje pamięć fiskalną
i kopię elektroniczną kas, drukarek fiskalnych i taksometru, przechowuje je
w archiwum na dysku, odnajduje paragony, drukuje raporty dobowe i okresowe
oraz nagrywa archiwum na płytę.")
include(CPack)
