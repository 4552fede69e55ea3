// Basic types of our Presentation Manager layer.
//
// Sizes follow the 16-bit OS/2 conventions where the viewer relies on them
// (SHORT/USHORT 16 bits, LONG/ULONG 32 bits). Message parameters and window
// words are wide enough to carry a pointer on this platform.
#pragma once

#include <cstddef>
#include <cstdint>

using CHAR = char;
using UCHAR = unsigned char;
using BYTE = unsigned char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint16_t;
using PSZ = char*;
using PCSZ = const char*;
using PSTR8 = char*;
using PVOID = void*;
using PBYTE = unsigned char*;
using PCHAR = char*;
using PSHORT = SHORT*;
using PUSHORT = USHORT*;
using PLONG = LONG*;
using PULONG = ULONG*;
using FIXED = LONG;  // 16.16 fixed point

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque 32-bit numbers; 0 is the null handle.
using LHANDLE = ULONG;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPS = LHANDLE;
using HDC = LHANDLE;
using HMODULE = LHANDLE;
using HSEM = void*;  // a RAM semaphore is the address of a ULONG
using TID = USHORT;
using PTID = TID*;
using ERRORID = ULONG;

inline constexpr LHANDLE NULLHANDLE = 0;

// Message parameters and results carry a pointer or two 16-bit halves.
using MPARAM = void*;
using MRESULT = void*;

constexpr MPARAM MPVOID = nullptr;
constexpr MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND h) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(h)); }
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(s)); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(lo | (static_cast<ULONG>(hi) << 16)));
}
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFFu); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(LONGFROMMP(mp)); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }

inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return MRFROMLONG(s); }
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) { return MRFROMLONG(lo | (static_cast<ULONG>(hi) << 16)); }
inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) & 0xFFFFu); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return static_cast<USHORT>(LONGFROMMR(mr) >> 16); }

constexpr USHORT LOUSHORT(ULONG l) { return static_cast<USHORT>(l & 0xFFFFu); }
constexpr USHORT HIUSHORT(ULONG l) { return static_cast<USHORT>(l >> 16); }
constexpr ULONG MAKEULONG(USHORT lo, USHORT hi) { return lo | (static_cast<ULONG>(hi) << 16); }
constexpr FIXED MAKEFIXED(SHORT whole, USHORT fraction) {
    return static_cast<FIXED>(static_cast<ULONG>(static_cast<USHORT>(whole)) << 16 | fraction);
}

struct POINTL {
    LONG x;
    LONG y;
};
using PPOINTL = POINTL*;

// A rectangle in window coordinates: origin at the lower left corner; the
// right and top edges are exclusive.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
using PRECTL = RECTL*;

struct SIZEL {
    LONG cx;
    LONG cy;
};
using PSIZEL = SIZEL*;

struct SIZEF {
    FIXED cx;
    FIXED cy;
};
using PSIZEF = SIZEF*;
