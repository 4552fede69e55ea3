/*
 * Turns the map of profile entries into one checksummed byte block and back again. encode appends
 * the header, then the entries in map order, and hashes everything written so far last, so equal
 * maps give equal bytes. decode checks size, magic, checksum and version before it walks the
 * entries, and returns no value at the first mismatch instead of a partial map. Both sides share
 * the size constants, so a layout change must be made in both and calls for a new kVersion.
 */
#include "profile_format.h"

#include <cstdint>
#include <cstring>

#include "common/record_fields.h"

namespace pm::profile {
namespace {

using dos::fields::append_u16;
using dos::fields::append_u32;
using dos::fields::get_u16;
using dos::fields::get_u32;

constexpr char kMagic[16] = {'V', 'E', 'L', 'M', 'O', 'R', 'A', '-', 'O', 'S', '2', 'I', 'N', 'I', 0, 0};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof kMagic + 4 + 4;
constexpr std::size_t kEntryHeaderSize = 2 + 2 + 4;
constexpr std::size_t kChecksumSize = 4;
// The largest length the two-byte name fields can hold.
constexpr std::size_t kMaxName = 0xFFFF;

// The multiplication wraps modulo 2^32, which is well defined for unsigned values and part of the
// hash.
std::uint32_t fnv1a(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::vector<unsigned char> encode(const Entries& entries) {
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
    append_u32(out, kVersion);
    append_u32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [key, data] : entries) {
        // The length field and the bytes below are clipped to the same limit; if they differed,
        // decode would lose its place.
        append_u16(out, static_cast<std::uint16_t>(std::min(key.first.size(), kMaxName)));
        append_u16(out, static_cast<std::uint16_t>(std::min(key.second.size(), kMaxName)));
        append_u32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), key.first.begin(),
                   key.first.begin() + static_cast<long>(std::min(key.first.size(), kMaxName)));
        out.insert(out.end(), key.second.begin(),
                   key.second.begin() + static_cast<long>(std::min(key.second.size(), kMaxName)));
        out.insert(out.end(), data.begin(), data.end());
    }
    // The hash is computed before append_u32 grows the buffer, so it covers everything except
    // itself. One entry with one-letter names and 2 data bytes makes 24 + 8 + 4 + 4 = 40 bytes.
    append_u32(out, fnv1a(out.data(), out.size()));
    return out;
}

std::optional<Entries> decode(const std::vector<unsigned char>& bytes) {
    // At least 28 bytes are needed, which also keeps the subtraction for body from wrapping and
    // the header reads in range.
    if (bytes.size() < kHeaderSize + kChecksumSize) return std::nullopt;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::size_t body = bytes.size() - kChecksumSize;
    if (get_u32(bytes, body) != fnv1a(bytes.data(), body)) return std::nullopt;
    if (get_u32(bytes, sizeof kMagic) != kVersion) return std::nullopt;
    const std::uint32_t count = get_u32(bytes, sizeof kMagic + 4);
    Entries entries;
    std::size_t at = kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (body - at < kEntryHeaderSize) return std::nullopt;
        const std::size_t app_len = get_u16(bytes, at);
        const std::size_t key_len = get_u16(bytes, at + 2);
        const std::size_t data_len = get_u32(bytes, at + 4);
        at += kEntryHeaderSize;
        // at never passes body, and each length is subtracted only after it is known to fit, so
        // the unsigned arithmetic cannot wrap. With 10 bytes left and lengths 4, 3 and 5, 3 remain
        // for the data and the file is rejected.
        if (body - at < app_len || body - at - app_len < key_len || body - at - app_len - key_len < data_len)
            return std::nullopt;
        const char* p = reinterpret_cast<const char*>(bytes.data() + at);
        Key key{std::string(p, app_len), std::string(p + app_len, key_len)};
        at += app_len + key_len;
        // If a key occurs twice, the later entry wins.
        entries[std::move(key)].assign(bytes.begin() + static_cast<long>(at),
                                       bytes.begin() + static_cast<long>(at + data_len));
        at += data_len;
    }
    // Bytes left over after the last entry mean the count and the contents disagree.
    if (at != body) return std::nullopt;
    return entries;
}

}  // namespace pm::profile
