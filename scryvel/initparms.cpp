#include "initparms.h"

#include <cstring>

namespace {

constexpr std::size_t kFaceOffset = 256;
constexpr std::size_t kSelOffset = 288;
constexpr std::size_t kPointOffset = 290;
constexpr std::size_t kSwpOffset = 292;
constexpr std::size_t kHistoryOffset = 310;
constexpr std::size_t kVersionOffset = 312;

void put16(unsigned char* p, USHORT v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, ULONG v) {
    put16(p, static_cast<USHORT>(v & 0xFFFF));
    put16(p + 2, static_cast<USHORT>(v >> 16));
}
USHORT get16(const unsigned char* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
ULONG get32(const unsigned char* p) { return get16(p) | (static_cast<ULONG>(get16(p + 2)) << 16); }

void put_text(unsigned char* p, const char* text, std::size_t size) {
    std::memset(p, 0, size);
    std::memcpy(p, text, strnlen(text, size - 1));
}
void get_text(char* text, const unsigned char* p, std::size_t size) {
    std::memcpy(text, p, size - 1);
    text[size - 1] = '\0';
}

}  // namespace

void EncodeInitParms(const INITPARMS& parms, unsigned char (&bytes)[kInitParmsSize]) {
    std::memset(bytes, 0, sizeof bytes);
    put_text(bytes, parms.szPipe, kInitParmsPipeSize);
    put_text(bytes + kFaceOffset, parms.szFacename, FACESIZE);
    put16(bytes + kSelOffset, parms.fsSel);
    put16(bytes + kPointOffset, static_cast<USHORT>(parms.sPointSize));
    unsigned char* swp = bytes + kSwpOffset;
    put16(swp, parms.swp.fs);
    put16(swp + 2, static_cast<USHORT>(parms.swp.cy));
    put16(swp + 4, static_cast<USHORT>(parms.swp.cx));
    put16(swp + 6, static_cast<USHORT>(parms.swp.y));
    put16(swp + 8, static_cast<USHORT>(parms.swp.x));
    put32(swp + 10, parms.swp.hwndInsertBehind);
    put32(swp + 14, parms.swp.hwnd);
    put16(bytes + kHistoryOffset, parms.usHistory);
    put16(bytes + kVersionOffset, parms.usVersion);
}

INITPARMS DecodeInitParms(const unsigned char (&bytes)[kInitParmsSize]) {
    INITPARMS parms{};
    get_text(parms.szPipe, bytes, kInitParmsPipeSize);
    get_text(parms.szFacename, bytes + kFaceOffset, FACESIZE);
    parms.fsSel = get16(bytes + kSelOffset);
    parms.sPointSize = static_cast<SHORT>(get16(bytes + kPointOffset));
    const unsigned char* swp = bytes + kSwpOffset;
    parms.swp.fs = get16(swp);
    parms.swp.cy = static_cast<SHORT>(get16(swp + 2));
    parms.swp.cx = static_cast<SHORT>(get16(swp + 4));
    parms.swp.y = static_cast<SHORT>(get16(swp + 6));
    parms.swp.x = static_cast<SHORT>(get16(swp + 8));
    parms.swp.hwndInsertBehind = get32(swp + 10);
    parms.swp.hwnd = get32(swp + 14);
    parms.usHistory = get16(bytes + kHistoryOffset);
    parms.usVersion = get16(bytes + kVersionOffset);
    return parms;
}
