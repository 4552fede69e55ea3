# SPDX-License-Identifier: MIT
# Assembles one man page: SOURCE with its fragment lines replaced by the shared
# fragments of FRAGMENT_DIR and @VERSION@ by VERSION, written to PAGE.
# Usage: cmake -DSOURCE=... -DPAGE=... -DVERSION=... -DFRAGMENT_DIR=... -P assemble_man.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${SOURCE} text)
file(READ ${FRAGMENT_DIR}/dos-files.man dos_files)
file(READ ${FRAGMENT_DIR}/dos-env.man dos_environment)
# A fragment's licence line stays in its source; the page carries its own.
string(REGEX REPLACE "^\\.\\\\\" SPDX-License-Identifier: [^\n]*\n" "" dos_files "${dos_files}")
string(REGEX REPLACE "^\\.\\\\\" SPDX-License-Identifier: [^\n]*\n" "" dos_environment "${dos_environment}")
# Each fragment takes the place of its line, whose line end stays.
string(REGEX REPLACE "\n$" "" dos_files "${dos_files}")
string(REGEX REPLACE "\n$" "" dos_environment "${dos_environment}")
string(REPLACE [=[.\" @DOS_FILES@]=] "${dos_files}" text "${text}")
string(REPLACE [=[.\" @DOS_ENVIRONMENT@]=] "${dos_environment}" text "${text}")
string(REPLACE [=[@VERSION@]=] "${VERSION}" text "${text}")
file(WRITE ${PAGE} "${text}")
