// 16- and 32-bit numbers in Intel byte order, as the viewer's shared slot
// table and saved parameters record keep them.
#pragma once

#include "pm/os2def.h"

inline USHORT GetLe16(const unsigned char* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
inline ULONG GetLe32(const unsigned char* p) { return GetLe16(p) | (static_cast<ULONG>(GetLe16(p + 2)) << 16); }

inline void PutLe16(unsigned char* p, USHORT v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutLe32(unsigned char* p, ULONG v) {
    PutLe16(p, static_cast<USHORT>(v & 0xFFFF));
    PutLe16(p + 2, static_cast<USHORT>(v >> 16));
}
