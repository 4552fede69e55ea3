# The Debian package velmora-utils, made by CPack from the installation above
# (scripts/package.sh). Depends comes from the programs' shared libraries
# (dpkg-shlibdeps); the archivers tessaron's example configuration runs and the
# X fonts the viewer draws with are recommended, not required.

set(VELMORA_MAINTAINER "Velmora maintainers <maintainers@velmora.example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELMORA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VELMORA_UTILS_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet sysop utilities for the Velmora BBS")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${VELMORA_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELMORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "unzip, lhasa, arj, p7zip-full, nomarch, xfonts-base, xfonts-75dpi, xfonts-100dpi")
# The extended description, below the summary line; lines of at most 80
# characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Five utilities for the sysop of a FidoNet bulletin-board system, rebuilt
for Linux from their OS/2 design. The console programs run unattended from
batch files, cron or systemd timers and keep the byte layouts other mailers
and BBS programs expect:
 - grimvale compiles the weekly nodelist and its difference file into the
   lookup files of mailers and BBS programs;
 - tessaron unpacks compressed mail bundles with the archivers you
   configure, setting aside the ones that fail;
 - corvane links the messages of *.MSG areas into reply chains;
 - sequara kills, renumbers and relinks the messages of an area and keeps
   the last-read pointers right.
scryvel, an X11 desktop program, shows the snoop pipe of a running BBS or
mailer session; snoopserve serves any log file on such a pipe.")

# The Debian changelog of this package, which lintian looks for; dated with
# the version, so that the same sources give the same package.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
file(CONFIGURE OUTPUT ${changelog} @ONLY CONTENT
"${VELMORA_PACKAGE_NAME} (${VELMORA_UTILS_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * Package of the Velmora sysop utilities, built with CPack.

 -- ${VELMORA_MAINTAINER}  ${VELMORA_UTILS_DATE}
")
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND gzip -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
