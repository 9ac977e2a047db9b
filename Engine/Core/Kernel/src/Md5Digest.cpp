#include "Core/Kernel/Md5Digest.h"

#include <bit>
#include <cstring>
#include <ostream>

namespace {

inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

Md5Digest::Md5Digest(const std::string& text) {
    init();
    update(text.data(), static_cast<uint32_t>(text.size()));
    finalize();
}

void Md5Digest::init() {
    finalized_ = false;
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(digest_, 0, sizeof(digest_));
    count_[0] = count_[1] = 0;
    state_[0] = 0x67452301u;
    state_[1] = 0xefcdab89u;
    state_[2] = 0x98badcfeu;
    state_[3] = 0x10325476u;
}

void Md5Digest::transform(const uint8_t block[64]) {
    // MD5 reads its words little-endian, the machine's own order.
    static_assert(std::endian::native == std::endian::little);
    uint32_t x[16];
    std::memcpy(x, block, 64);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // One loop per round, without branches, so each unrolls to straight code.
    auto step = [&](uint32_t f, int i, int g) {
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    };
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
    for (int i = 16; i < 32; ++i) step((b & d) | (c & ~d), i, (5 * i + 1) & 15);
    for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15);
    for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5Digest::update(const void* data, uint32_t length) {
    if (finalized_ || length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t index = (count_[0] >> 3) & 0x3F;
    const uint32_t bitsLow = length << 3;
    count_[0] += bitsLow;
    if (count_[0] < bitsLow) ++count_[1];
    count_[1] += length >> 29;
    const uint32_t partLen = 64 - index;
    uint32_t i = 0;
    if (length >= partLen) {
        std::memcpy(&buffer_[index], in, partLen);
        transform(buffer_);
        for (i = partLen; i + 63 < length; i += 64) transform(&in[i]);
        index = 0;
    }
    std::memcpy(&buffer_[index], &in[i], length - i);
}

void Md5Digest::finalize() {
    if (finalized_) return;
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(count_[0] >> (8 * i));
        bits[4 + i] = static_cast<uint8_t>(count_[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const uint32_t index = (count_[0] >> 3) & 0x3F;
    const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    update(padding, padLen);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) digest_[4 * i + k] = static_cast<uint8_t>(state_[i] >> (8 * k));
    std::memset(buffer_, 0, sizeof(buffer_));
    count_[0] = count_[1] = 0;
    finalized_ = true;
}

std::string Md5Digest::hexdigest() const {
    if (!finalized_) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = hex[digest_[i] >> 4];
        s[2 * i + 1] = hex[digest_[i] & 15];
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Md5Digest& d) { return os << d.hexdigest(); }
