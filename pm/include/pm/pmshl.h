// The user profile: data kept per application name and key between runs.
//
// The profile is one file per user, <config>/velmora/os2.ini, where <config>
// is $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. The file
// is created mode 0600 and replaced atomically on every write (temporary
// file, fsync, rename), under a lock so that programs writing at the same
// time do not lose each other's entries. A file that is not a profile (wrong
// format, truncated, damaged) reads as an empty profile; the next write moves
// it aside as os2.ini.bad before writing a fresh one. A profile that cannot be
// read at all (no permission, a directory in its place) is never overwritten:
// every write fails.
#pragma once

#include <string>

#include "pm/os2def.h"

// Stores cchValue bytes under the application and key, replacing what was
// there. pValue null (or pszKeyName null) deletes the key (or every key of the
// application); deleting what is not there succeeds. FALSE when the profile
// cannot be written.
BOOL WinWriteProfileData(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, const void* pValue, USHORT cchValue);

// Copies the stored bytes into pValue, at most *pcbValue of them, and sets
// *pcbValue to the stored length (larger than the buffer when only part of
// the data fitted). FALSE when the key is not in the profile.
BOOL WinQueryProfileData(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, PVOID pValue, PUSHORT pcbValue);

// The stored length of a key; FALSE when the key is not in the profile.
BOOL WinQueryProfileSize(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, PUSHORT pcbValue);

namespace pm {
// Not an OS/2 call: the path of the profile file these calls use, for texts
// that name it; empty when there is no home directory to keep it in.
std::string ProfileFileName();
}  // namespace pm
