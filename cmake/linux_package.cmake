# What `cmake --install` puts into a prefix on Linux, and the Debian package CPack makes of it.
include(GNUInstallDirs)

set(TORVA_APP_ID org.torva.Torva)
set(TORVA_LINUX_RES ${CMAKE_SOURCE_DIR}/res/linux)
# The one maintainer address, of the control file and the changelog alike, and the project's
# home page, which the metainfo's screenshots lie under (the repository's docs/screenshots).
set(TORVA_PACKAGE_MAINTAINER "The TORVA developers <torva@users.noreply.torva.org>" CACHE STRING
  "Maintainer of the Debian package, in its control file and changelog")
set(TORVA_HOMEPAGE "https://torva.org" CACHE STRING
  "The project's home page, without a trailing slash")

if(TARGET torva)
  install(TARGETS torva RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${TORVA_LINUX_RES}/${TORVA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/${size}x${size}/torva.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The files that name the version are made from templates; Debian wants the manual and the
# changelog compressed without a time stamp (gzip -n), so that the package is reproducible.
set(TORVA_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
configure_file(${TORVA_LINUX_RES}/${TORVA_APP_ID}.metainfo.xml.in
  ${TORVA_PACKAGE_FILES}/${TORVA_APP_ID}.metainfo.xml @ONLY)
configure_file(${TORVA_LINUX_RES}/changelog.in ${TORVA_PACKAGE_FILES}/changelog @ONLY)
configure_file(${TORVA_LINUX_RES}/torva.1.in ${TORVA_PACKAGE_FILES}/torva.1 @ONLY)
foreach(name changelog torva.1)
  add_custom_command(OUTPUT ${TORVA_PACKAGE_FILES}/${name}.gz
    COMMAND gzip -9nkf ${TORVA_PACKAGE_FILES}/${name}
    DEPENDS ${TORVA_PACKAGE_FILES}/${name} VERBATIM)
endforeach()
add_custom_target(torva_package_files ALL DEPENDS
  ${TORVA_PACKAGE_FILES}/changelog.gz ${TORVA_PACKAGE_FILES}/torva.1.gz)

install(FILES ${TORVA_PACKAGE_FILES}/${TORVA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TORVA_PACKAGE_FILES}/torva.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TORVA_LINUX_RES}/copyright ${TORVA_PACKAGE_FILES}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The firewall's names for UDP port 67 in, so that `ufw allow torva` and
# `firewall-cmd --add-service=torva` let the cameras' requests through. firewalld reads its
# packaged services from <prefix>/lib/firewalld/services (not the multiarch library directory).
# ufw reads profiles only from /etc/ufw/applications.d: that is where the package puts it (and
# lists it as a conffile), and where an installation into /usr does; into any other prefix it goes
# to <prefix>/etc/ufw/applications.d, as the system configuration directory would, never outside
# the prefix. The choice is made when installing, since CPack installs into /usr whatever prefix
# the build tree was configured with.
install(FILES ${TORVA_LINUX_RES}/torva.firewalld.xml DESTINATION lib/firewalld/services
  RENAME torva.xml)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(torva_ufw_dir /etc/ufw/applications.d)
  else()
    set(torva_ufw_dir \"\${CMAKE_INSTALL_PREFIX}/etc/ufw/applications.d\")
  endif()
  file(INSTALL \"${TORVA_LINUX_RES}/torva.ufw\" DESTINATION \"\${torva_ufw_dir}\" RENAME torva
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

# The Debian package: `cpack -G DEB` in the build tree (scripts/release.sh does it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TORVA developers")
set(CPACK_PACKAGE_CONTACT "${TORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first IPv4 address for LX-70/LX-70S network cameras")
set(CPACK_PACKAGE_DESCRIPTION "TORVA listens for the BOOTP/DHCP requests that an LX-70 or\n\
LX-70S camera without a usable address broadcasts, lists the cameras it hears,\n\
and hands the chosen one the address, subnet mask and router that the user\n\
gives, with the camera's user name and password. It first checks that no host\n\
uses the address yet, with ICMP echo and, on the camera's link, ARP, and keeps\n\
a packet log.\n\
.\n\
The package gives the program the capability to bind UDP port 67, so that a\n\
normal user starts it from the menu.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TORVA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links are found by dpkg-shlibdeps; setcap, which the post-install
# script runs, is the one dependency no library reveals.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
# Open Test Page starts the browser through xdg-open; the Japanese interface needs a font with
# its glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk | fonts-ipafont-gothic")
# CPack marks no file as a conffile by itself: the ufw profile under /etc is listed by hand, so
# that a user's edit of it survives an upgrade and a purge removes it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TORVA_LINUX_RES}/postinst ${TORVA_LINUX_RES}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
