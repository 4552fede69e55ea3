/*
 * Converts an INITPARMS to and from a byte record in which each field has a fixed offset, so the
 * record does not depend on the padding of the struct in memory. EncodeInitParms and
 * DecodeInitParms mirror each other over the same offsets, so a field that moves or is added must
 * change in both. Texts lie in zero-padded fields of fixed size, and signed values travel as their
 * 16-bit patterns.
 */
#include "scryvel/initparms.h"

#include <cstring>

#include "common/record_fields.h"

namespace {

using dos::fields::get_u16;
using dos::fields::get_u32;
using dos::fields::put_u16;
using dos::fields::put_u32;

constexpr std::size_t kFaceOffset = 256;
constexpr std::size_t kSelOffset = 288;
constexpr std::size_t kPointOffset = 290;
// The window position takes five 16-bit and two 32-bit values, 18 bytes in all: 292 + 18 = 310,
// where the history size follows.
constexpr std::size_t kSwpOffset = 292;
constexpr std::size_t kHistoryOffset = 310;
constexpr std::size_t kVersionOffset = 312;

// Cuts the text at size - 1 bytes, so the cleared field keeps at least one zero at its end.
void put_text(unsigned char* p, const char* text, std::size_t size) {
    std::memset(p, 0, size);
    std::memcpy(p, text, strnlen(text, size - 1));
}
// The last byte is set rather than copied, so a field without a terminator still gives a bounded
// text.
void get_text(char* text, const unsigned char* p, std::size_t size) {
    std::memcpy(text, p, size - 1);
    text[size - 1] = '\0';
}

}  // namespace

void EncodeInitParms(const INITPARMS& parms, unsigned char (&bytes)[kInitParmsSize]) {
    std::memset(bytes, 0, sizeof bytes);
    const std::span<std::uint8_t> rec(bytes);
    put_text(bytes, parms.szPipe, kInitParmsPipeSize);
    put_text(bytes + kFaceOffset, parms.szFacename, FACESIZE);
    put_u16(rec, kSelOffset, parms.fsSel);
    put_u16(rec, kPointOffset, static_cast<USHORT>(parms.sPointSize));
    put_u16(rec, kSwpOffset, parms.swp.fs);
    put_u16(rec, kSwpOffset + 2, static_cast<USHORT>(parms.swp.cy));
    put_u16(rec, kSwpOffset + 4, static_cast<USHORT>(parms.swp.cx));
    // A negative position survives the unsigned field: -1 is stored as 0xFFFF, and the cast to
    // SHORT in DecodeInitParms makes it -1 again.
    put_u16(rec, kSwpOffset + 6, static_cast<USHORT>(parms.swp.y));
    put_u16(rec, kSwpOffset + 8, static_cast<USHORT>(parms.swp.x));
    put_u32(rec, kSwpOffset + 10, parms.swp.hwndInsertBehind);
    put_u32(rec, kSwpOffset + 14, parms.swp.hwnd);
    put_u16(rec, kHistoryOffset, parms.usHistory);
    put_u16(rec, kVersionOffset, parms.usVersion);
}

INITPARMS DecodeInitParms(const unsigned char (&bytes)[kInitParmsSize]) {
    INITPARMS parms{};
    const std::span<const std::uint8_t> rec(bytes);
    get_text(parms.szPipe, bytes, kInitParmsPipeSize);
    get_text(parms.szFacename, bytes + kFaceOffset, FACESIZE);
    parms.fsSel = get_u16(rec, kSelOffset);
    parms.sPointSize = static_cast<SHORT>(get_u16(rec, kPointOffset));
    parms.swp.fs = get_u16(rec, kSwpOffset);
    parms.swp.cy = static_cast<SHORT>(get_u16(rec, kSwpOffset + 2));
    parms.swp.cx = static_cast<SHORT>(get_u16(rec, kSwpOffset + 4));
    parms.swp.y = static_cast<SHORT>(get_u16(rec, kSwpOffset + 6));
    parms.swp.x = static_cast<SHORT>(get_u16(rec, kSwpOffset + 8));
    parms.swp.hwndInsertBehind = get_u32(rec, kSwpOffset + 10);
    parms.swp.hwnd = get_u32(rec, kSwpOffset + 14);
    parms.usHistory = get_u16(rec, kHistoryOffset);
    parms.usVersion = get_u16(rec, kVersionOffset);
    return parms;
}
