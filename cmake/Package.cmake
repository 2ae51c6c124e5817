# `make package`: a Debian package of the calculator, its help library, launcher, icons, metainfo,
# manual page and examples. The libraries' packages come from dpkg-shlibdeps; the Qt platform
# plugins and the fonts the windows are laid out with are loaded at run time, so they are named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME devodid)
set(CPACK_PACKAGE_VENDOR "DEVOdid")
set(CPACK_PACKAGE_CONTACT "${DEVODID_DEVELOPERS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmable graphing desk calculator")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "DEVOdid is a desk calculator with a ticker tape that logs every operand,\n"
    "operator and result, ten memory registers, decimal and 32-bit hexadecimal\n"
    "modes, a grapher for functions of X, and small programs in a register-machine\n"
    "language of its own, with example programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
# Without it Qt has no Wayland platform: a session with no X display could not open a window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The package's files get the time of the last commit (cmake/PackageTime.cmake, read by cpack).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
set(CPACK_DEVODID_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
