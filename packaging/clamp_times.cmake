# SPDX-License-Identifier: MIT
# Run by CPack once the files to pack are staged: gives every staged file and
# directory the time SOURCE_DATE_EPOCH names (scripts/package.sh sets it to
# the time of the last commit), so that the packages of one commit are the
# same bytes whenever and wherever they are built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(stamp "@$ENV{SOURCE_DATE_EPOCH}")
execute_process(
  COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d ${stamp} {} +
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not set the times of the staged files")
endif()
