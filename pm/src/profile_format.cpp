#include "profile_format.h"

#include <cstdint>
#include <cstring>

namespace pm::profile {
namespace {

constexpr char kMagic[16] = {'V', 'E', 'L', 'M', 'O', 'R', 'A', '-', 'O', 'S', '2', 'I', 'N', 'I', 0, 0};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof kMagic + 4 + 4;
constexpr std::size_t kEntryHeaderSize = 2 + 2 + 4;
constexpr std::size_t kChecksumSize = 4;
constexpr std::size_t kMaxName = 0xFFFF;

std::uint32_t fnv1a(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

std::uint32_t get16(const unsigned char* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }
std::uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

}  // namespace

std::vector<unsigned char> encode(const Entries& entries) {
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
    put32(out, kVersion);
    put32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [key, data] : entries) {
        put16(out, static_cast<std::uint32_t>(std::min(key.first.size(), kMaxName)));
        put16(out, static_cast<std::uint32_t>(std::min(key.second.size(), kMaxName)));
        put32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), key.first.begin(), key.first.begin() + static_cast<long>(std::min(key.first.size(), kMaxName)));
        out.insert(out.end(), key.second.begin(), key.second.begin() + static_cast<long>(std::min(key.second.size(), kMaxName)));
        out.insert(out.end(), data.begin(), data.end());
    }
    put32(out, fnv1a(out.data(), out.size()));
    return out;
}

std::optional<Entries> decode(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < kHeaderSize + kChecksumSize) return std::nullopt;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::size_t body = bytes.size() - kChecksumSize;
    if (get32(bytes.data() + body) != fnv1a(bytes.data(), body)) return std::nullopt;
    if (get32(bytes.data() + sizeof kMagic) != kVersion) return std::nullopt;
    const std::uint32_t count = get32(bytes.data() + sizeof kMagic + 4);
    Entries entries;
    std::size_t at = kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (body - at < kEntryHeaderSize) return std::nullopt;
        const std::size_t app_len = get16(bytes.data() + at);
        const std::size_t key_len = get16(bytes.data() + at + 2);
        const std::size_t data_len = get32(bytes.data() + at + 4);
        at += kEntryHeaderSize;
        if (body - at < app_len || body - at - app_len < key_len || body - at - app_len - key_len < data_len)
            return std::nullopt;
        const char* p = reinterpret_cast<const char*>(bytes.data() + at);
        Key key{std::string(p, app_len), std::string(p + app_len, key_len)};
        at += app_len + key_len;
        entries[std::move(key)].assign(bytes.begin() + static_cast<long>(at),
                                       bytes.begin() + static_cast<long>(at + data_len));
        at += data_len;
    }
    if (at != body) return std::nullopt;
    return entries;
}

}  // namespace pm::profile
