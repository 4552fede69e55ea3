# SPDX-License-Identifier: MIT
# The Debian packages, made by CPack from the installation above
# (scripts/package.sh): velmora-utils (the console programs, snoopserve, the
# examples) and velmora-scryvel (the viewer). Depends comes from the programs' shared libraries
# (dpkg-shlibdeps); the archivers tessaron's example configuration runs and the
# X fonts the viewer draws with are recommended, not required, so a headless
# server installs no X libraries with the console programs.

set(VELMORA_MAINTAINER "Velmora maintainers <maintainers@velmora.example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELMORA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VELMORA_UTILS_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
# The packages install below /usr; the example jobs name the programs' directory
# of the configured prefix, so a package build configures with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(STATUS "The Debian packages' example jobs will name ${CMAKE_INSTALL_FULL_BINDIR}; "
                 "configure with -DCMAKE_INSTALL_PREFIX=/usr for packages")
endif()
# The programs are built with -g and stripped when packed. (CPack's -dbgsym
# packages are no choice: CMake 3.25 writes the build machine's staging paths
# into their md5sums, which makes them both wrong and different per build
# directory.)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL utils)
if(TARGET scryvel)
  list(APPEND CPACK_COMPONENTS_ALL viewer)
endif()
# Every file of the staging tree gets the time of the last commit before it is
# packed, so two builds of one commit give the same packages.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/clamp_times.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELMORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")

set(CPACK_DEBIAN_UTILS_PACKAGE_NAME ${VELMORA_PACKAGE_NAME})
set(CPACK_DEBIAN_UTILS_PACKAGE_RECOMMENDS "unzip, lhasa, arj, p7zip-full, nomarch")
set(CPACK_DEBIAN_UTILS_PACKAGE_SUGGESTS ${VELMORA_VIEWER_PACKAGE_NAME})
# The extended descriptions, below the summary line; lines of at most 80
# characters.
set(CPACK_COMPONENT_UTILS_DESCRIPTION "FidoNet sysop utilities for the Velmora BBS
Utilities for the sysop of a FidoNet bulletin-board system, rebuilt for
Linux from their OS/2 design. The console programs run unattended from
batch files, cron or systemd timers and keep the byte layouts other mailers
and BBS programs expect:
 - grimvale compiles the weekly nodelist and its difference file into the
   lookup files of mailers and BBS programs;
 - tessaron unpacks compressed mail bundles with the archivers you
   configure, setting aside the ones that fail;
 - corvane links the messages of *.MSG areas into reply chains;
 - sequara kills, renumbers and relinks the messages of an area and keeps
   the last-read pointers right;
 - snoopserve serves any log file on the snoop pipe of the viewer scryvel
   (package velmora-scryvel).
The examples hold the weekly and nightly jobs for cron and systemd and a
small sample message base to try them on.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME ${VELMORA_VIEWER_PACKAGE_NAME})
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS "xfonts-base, xfonts-75dpi, xfonts-100dpi")
set(CPACK_DEBIAN_VIEWER_PACKAGE_SUGGESTS ${VELMORA_PACKAGE_NAME})
set(CPACK_COMPONENT_VIEWER_DESCRIPTION "snoop viewer of the Velmora FidoNet sysop utilities
scryvel, an X11 desktop program, shows the snoop pipe of a running BBS or
mailer session: its status line and every line it sends, in a scrolling
history. Several viewers run side by side, each with its own saved
settings. The snoop-pipe server snoopserve of velmora-utils serves any log
file on such a pipe.")

# The Debian changelog of each package, which lintian looks for; dated with
# the version, so that the same sources give the same package. Lintian
# overrides for the texts the programs must print as they are.
foreach(component IN ITEMS utils viewer)
  if(component STREQUAL "utils")
    set(package ${VELMORA_PACKAGE_NAME})
    set(docdir ${CMAKE_INSTALL_DOCDIR})
  else()
    set(package ${VELMORA_VIEWER_PACKAGE_NAME})
    set(docdir ${VELMORA_VIEWER_DOCDIR})
  endif()
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog.Debian)
  file(CONFIGURE OUTPUT ${changelog} @ONLY CONTENT
"${package} (${VELMORA_UTILS_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * The viewer moves to its own package, velmora-scryvel, so that a headless
    server installs no X libraries; its fonts are recommended by it alone.
  * Built with the flags of dpkg-buildflags, and stripped.
  * Licensed under the MIT (Expat) licence.
  * The example jobs take the programs' directory of the installation and run
    in a sandbox.

 -- ${VELMORA_MAINTAINER}  ${VELMORA_UTILS_DATE}

velmora-utils (${VELMORA_UTILS_VERSION}-1) unstable; urgency=medium

  * Package of the Velmora sysop utilities, built with CPack.

 -- ${VELMORA_MAINTAINER}  Mon, 21 Dec 2026 00:00:00 +0000
")
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9nkf ${changelog}
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(debian_changelog_${component} ALL DEPENDS ${changelog}.gz)
  add_dependencies(install_contents debian_changelog_${component})
  if(component STREQUAL "utils" OR TARGET scryvel)
    install(FILES ${changelog}.gz DESTINATION ${docdir} COMPONENT ${component})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lintian/${package})
    install(FILES lintian/${package} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      COMPONENT ${component})
  endif()
endforeach()

include(CPack)
