/*
 * Converts the saved parameters between the INITPARMS structure and their 314 stored bytes. Each
 * field is moved on its own to a fixed offset, so neither structure padding nor the machine's byte
 * order reaches the record. Encoding and decoding mirror each other line by line, and a change to
 * one needs the same change in the other. The version number is carried like any other field and
 * not examined here, so judging it is left to the caller.
 */
#include "initparms.h"

#include <cstring>

#include "le_words.h"

namespace {

// Each offset is the one before plus the size of that field, for example 256 + 32 = 288 and 292 +
// 18 = 310. The last field ends at 312 + 2 = 314, the length the header asserts.
constexpr std::size_t kFaceOffset = 256;
constexpr std::size_t kSelOffset = 288;
constexpr std::size_t kPointOffset = 290;
constexpr std::size_t kSwpOffset = 292;
constexpr std::size_t kHistoryOffset = 310;
constexpr std::size_t kVersionOffset = 312;

// At most size - 1 characters are copied, so the last byte keeps the zero from the fill. A face
// name field of 32 bytes thus holds up to 31 characters.
void put_text(unsigned char* p, const char* text, std::size_t size) {
    std::memset(p, 0, size);
    std::memcpy(p, text, strnlen(text, size - 1));
}
// The last stored byte is ignored and replaced by a zero, so a record without a terminator still
// gives a bounded text.
void get_text(char* text, const unsigned char* p, std::size_t size) {
    std::memcpy(text, p, size - 1);
    text[size - 1] = '\0';
}

}  // namespace

void EncodeInitParms(const INITPARMS& parms, unsigned char (&bytes)[kInitParmsSize]) {
    std::memset(bytes, 0, sizeof bytes);
    put_text(bytes, parms.szPipe, kInitParmsPipeSize);
    put_text(bytes + kFaceOffset, parms.szFacename, FACESIZE);
    PutLe16(bytes + kSelOffset, parms.fsSel);
    PutLe16(bytes + kPointOffset, static_cast<USHORT>(parms.sPointSize));
    unsigned char* swp = bytes + kSwpOffset;
    PutLe16(swp, parms.swp.fs);
    PutLe16(swp + 2, static_cast<USHORT>(parms.swp.cy));
    PutLe16(swp + 4, static_cast<USHORT>(parms.swp.cx));
    PutLe16(swp + 6, static_cast<USHORT>(parms.swp.y));
    PutLe16(swp + 8, static_cast<USHORT>(parms.swp.x));
    // The five 16-bit numbers take 10 bytes, so the two 32-bit handles sit at 10 and 14 and the
    // position ends at byte 18.
    PutLe32(swp + 10, parms.swp.hwndInsertBehind);
    PutLe32(swp + 14, parms.swp.hwnd);
    PutLe16(bytes + kHistoryOffset, parms.usHistory);
    PutLe16(bytes + kVersionOffset, parms.usVersion);
}

INITPARMS DecodeInitParms(const unsigned char (&bytes)[kInitParmsSize]) {
    INITPARMS parms{};
    get_text(parms.szPipe, bytes, kInitParmsPipeSize);
    get_text(parms.szFacename, bytes + kFaceOffset, FACESIZE);
    parms.fsSel = GetLe16(bytes + kSelOffset);
    parms.sPointSize = static_cast<SHORT>(GetLe16(bytes + kPointOffset));
    const unsigned char* swp = bytes + kSwpOffset;
    parms.swp.fs = GetLe16(swp);
    // The cast brings the sign back: an x of -8 is stored as F8 FF, read as 65528 and turned into
    // -8 again.
    parms.swp.cy = static_cast<SHORT>(GetLe16(swp + 2));
    parms.swp.cx = static_cast<SHORT>(GetLe16(swp + 4));
    parms.swp.y = static_cast<SHORT>(GetLe16(swp + 6));
    parms.swp.x = static_cast<SHORT>(GetLe16(swp + 8));
    parms.swp.hwndInsertBehind = GetLe32(swp + 10);
    parms.swp.hwnd = GetLe32(swp + 14);
    parms.usHistory = GetLe16(bytes + kHistoryOffset);
    parms.usVersion = GetLe16(bytes + kVersionOffset);
    return parms;
}
