// The saved parameters record (INITPARMS) of one viewer slot, as stored in
// the user profile: 314 bytes, little-endian numbers, zero-filled texts.
//
//   offset 0    256  pipe name
//          256   32  face name of the client font
//          288    2  selection flags (bold, italic, underscore, strikeout)
//          290    2  point size in tenths
//          292   18  frame position: fs, cy, cx, y, x (16 bits each),
//                    insert-behind window, window (32 bits each)
//          310    2  history size
//          312    2  version, 0x0100
#pragma once

#include <cstddef>

#include "pm/pm.h"

inline constexpr std::size_t kInitParmsPipeSize = 256;
inline constexpr std::size_t kInitParmsSize = kInitParmsPipeSize + FACESIZE + 2 + 2 + 18 + 2 + 2;
static_assert(kInitParmsSize == 314, "the stored record keeps its length");
inline constexpr USHORT kInitParmsVersion = 0x0100;

struct INITPARMS {
    char szPipe[kInitParmsPipeSize];
    char szFacename[FACESIZE];
    USHORT fsSel;
    SHORT sPointSize;
    SWP swp;
    USHORT usHistory;
    USHORT usVersion;
};

// The record's bytes; texts are cut to leave their zero byte.
void EncodeInitParms(const INITPARMS& parms, unsigned char (&bytes)[kInitParmsSize]);
// The record from its bytes; the texts always end in a zero byte.
INITPARMS DecodeInitParms(const unsigned char (&bytes)[kInitParmsSize]);
