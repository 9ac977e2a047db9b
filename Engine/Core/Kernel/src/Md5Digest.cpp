/*
 * Computes MD5 digests incrementally. update collects input in a 64-byte buffer and passes each
 * full block to transform, which folds it into the four state words; finalize appends padding and
 * the message length and stores the 16 digest bytes. The bit count in count_ also tells how full
 * the buffer is, so the two must change together. Once finalized_ is set, further input is ignored
 * until init starts a new message, and hexdigest returns text only in that finished state.
 */
#include "Kernel/Md5Digest.h"

#include <bit>
#include <cstring>
#include <ostream>

namespace {

// c must lie between 1 and 31, because a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The four round functions of RFC 1321 in forms with the same results and a
// shorter dependency on the value computed just before (b): F as a selection,
// G as the sum of two disjoint masks, the part without b ready early.
inline uint32_t roundF(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t roundG(uint32_t b, uint32_t c, uint32_t d) { return (c & ~d) + (b & d); }
inline uint32_t roundH(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t roundI(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// memcpy permits blocks at any address; update passes pointers straight into the caller's data,
// which need not be aligned for 32-bit reads.
inline uint32_t wordAt(const uint8_t* block, int i) {
    uint32_t w;
    std::memcpy(&w, block + 4 * i, 4);
    return w;
}

}  // namespace

Md5Digest::Md5Digest(const std::string& text) {
    init();
    update(text.data(), static_cast<uint32_t>(text.size()));
    finalize();
}

// Opens the object for a new message, also after finalize. The four start values are fixed by MD5,
// and changing one changes every digest.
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
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // The 64 steps written out, so that every shift, constant and word index
    // is a constant of its instruction and the four chaining values stay in
    // registers without being rotated through temporaries.
#define MD5_STEP(f, w, x, y, z, k, s, t) w = x + rotl(w + wordAt(block, k) + (t) + f(x, y, z), s)
    // Round one reads the words in order. Each step overwrites its first variable, which the next
    // step uses as x, so the steps depend on one another and cannot be reordered.
    MD5_STEP(roundF, a, b, c, d, 0, 7, 0xd76aa478);
    MD5_STEP(roundF, d, a, b, c, 1, 12, 0xe8c7b756);
    MD5_STEP(roundF, c, d, a, b, 2, 17, 0x242070db);
    MD5_STEP(roundF, b, c, d, a, 3, 22, 0xc1bdceee);
    MD5_STEP(roundF, a, b, c, d, 4, 7, 0xf57c0faf);
    MD5_STEP(roundF, d, a, b, c, 5, 12, 0x4787c62a);
    MD5_STEP(roundF, c, d, a, b, 6, 17, 0xa8304613);
    MD5_STEP(roundF, b, c, d, a, 7, 22, 0xfd469501);
    MD5_STEP(roundF, a, b, c, d, 8, 7, 0x698098d8);
    MD5_STEP(roundF, d, a, b, c, 9, 12, 0x8b44f7af);
    MD5_STEP(roundF, c, d, a, b, 10, 17, 0xffff5bb1);
    MD5_STEP(roundF, b, c, d, a, 11, 22, 0x895cd7be);
    MD5_STEP(roundF, a, b, c, d, 12, 7, 0x6b901122);
    MD5_STEP(roundF, d, a, b, c, 13, 12, 0xfd987193);
    MD5_STEP(roundF, c, d, a, b, 14, 17, 0xa679438e);
    MD5_STEP(roundF, b, c, d, a, 15, 22, 0x49b40821);

    // From here the word index advances by 5 modulo 16, starting at 1: 1, 6, 11, 0 and so on. Each
    // round uses every word once.
    MD5_STEP(roundG, a, b, c, d, 1, 5, 0xf61e2562);
    MD5_STEP(roundG, d, a, b, c, 6, 9, 0xc040b340);
    MD5_STEP(roundG, c, d, a, b, 11, 14, 0x265e5a51);
    MD5_STEP(roundG, b, c, d, a, 0, 20, 0xe9b6c7aa);
    MD5_STEP(roundG, a, b, c, d, 5, 5, 0xd62f105d);
    MD5_STEP(roundG, d, a, b, c, 10, 9, 0x02441453);
    MD5_STEP(roundG, c, d, a, b, 15, 14, 0xd8a1e681);
    MD5_STEP(roundG, b, c, d, a, 4, 20, 0xe7d3fbc8);
    MD5_STEP(roundG, a, b, c, d, 9, 5, 0x21e1cde6);
    MD5_STEP(roundG, d, a, b, c, 14, 9, 0xc33707d6);
    MD5_STEP(roundG, c, d, a, b, 3, 14, 0xf4d50d87);
    MD5_STEP(roundG, b, c, d, a, 8, 20, 0x455a14ed);
    MD5_STEP(roundG, a, b, c, d, 13, 5, 0xa9e3e905);
    MD5_STEP(roundG, d, a, b, c, 2, 9, 0xfcefa3f8);
    MD5_STEP(roundG, c, d, a, b, 7, 14, 0x676f02d9);
    MD5_STEP(roundG, b, c, d, a, 12, 20, 0x8d2a4c8a);

    // The word index now starts at 5 and advances by 3 modulo 16.
    MD5_STEP(roundH, a, b, c, d, 5, 4, 0xfffa3942);
    MD5_STEP(roundH, d, a, b, c, 8, 11, 0x8771f681);
    MD5_STEP(roundH, c, d, a, b, 11, 16, 0x6d9d6122);
    MD5_STEP(roundH, b, c, d, a, 14, 23, 0xfde5380c);
    MD5_STEP(roundH, a, b, c, d, 1, 4, 0xa4beea44);
    MD5_STEP(roundH, d, a, b, c, 4, 11, 0x4bdecfa9);
    MD5_STEP(roundH, c, d, a, b, 7, 16, 0xf6bb4b60);
    MD5_STEP(roundH, b, c, d, a, 10, 23, 0xbebfbc70);
    MD5_STEP(roundH, a, b, c, d, 13, 4, 0x289b7ec6);
    MD5_STEP(roundH, d, a, b, c, 0, 11, 0xeaa127fa);
    MD5_STEP(roundH, c, d, a, b, 3, 16, 0xd4ef3085);
    MD5_STEP(roundH, b, c, d, a, 6, 23, 0x04881d05);
    MD5_STEP(roundH, a, b, c, d, 9, 4, 0xd9d4d039);
    MD5_STEP(roundH, d, a, b, c, 12, 11, 0xe6db99e5);
    MD5_STEP(roundH, c, d, a, b, 15, 16, 0x1fa27cf8);
    MD5_STEP(roundH, b, c, d, a, 2, 23, 0xc4ac5665);

    // The last round starts at word 0 and advances by 7 modulo 16.
    MD5_STEP(roundI, a, b, c, d, 0, 6, 0xf4292244);
    MD5_STEP(roundI, d, a, b, c, 7, 10, 0x432aff97);
    MD5_STEP(roundI, c, d, a, b, 14, 15, 0xab9423a7);
    MD5_STEP(roundI, b, c, d, a, 5, 21, 0xfc93a039);
    MD5_STEP(roundI, a, b, c, d, 12, 6, 0x655b59c3);
    MD5_STEP(roundI, d, a, b, c, 3, 10, 0x8f0ccc92);
    MD5_STEP(roundI, c, d, a, b, 10, 15, 0xffeff47d);
    MD5_STEP(roundI, b, c, d, a, 1, 21, 0x85845dd1);
    MD5_STEP(roundI, a, b, c, d, 8, 6, 0x6fa87e4f);
    MD5_STEP(roundI, d, a, b, c, 15, 10, 0xfe2ce6e0);
    MD5_STEP(roundI, c, d, a, b, 6, 15, 0xa3014314);
    MD5_STEP(roundI, b, c, d, a, 13, 21, 0x4e0811a1);
    MD5_STEP(roundI, a, b, c, d, 4, 6, 0xf7537e82);
    MD5_STEP(roundI, d, a, b, c, 11, 10, 0xbd3af235);
    MD5_STEP(roundI, c, d, a, b, 2, 15, 0x2ad7d2bb);
    MD5_STEP(roundI, b, c, d, a, 9, 21, 0xeb86d391);
#undef MD5_STEP
    // The block's result is added to the incoming state rather than replacing it, which chains the
    // blocks together.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

// Input may arrive in pieces of any size; the digest depends only on the joined bytes. Calls after
// finalize have no effect.
void Md5Digest::update(const void* data, uint32_t length) {
    if (finalized_ || length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Bits to bytes, modulo 64: the number of bytes waiting in buffer_. It must be read before the
    // count is advanced.
    uint32_t index = (count_[0] >> 3) & 0x3F;
    const uint32_t bitsLow = length << 3;
    count_[0] += bitsLow;
    // An unsigned sum smaller than one of its addends has wrapped, so a carry goes into the high
    // word.
    if (count_[0] < bitsLow) ++count_[1];
    // These are the three bits that length << 3 pushed out. For 0x20000000 bytes the low part is 0
    // and this adds 1.
    count_[1] += length >> 29;
    const uint32_t partLen = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 70 arriving, 4 complete the buffer, the next 64 are hashed
    // directly from the input, and 2 are left for the buffer.
    if (length >= partLen) {
        std::memcpy(&buffer_[index], in, partLen);
        transform(buffer_);
        for (i = partLen; i + 63 < length; i += 64) transform(&in[i]);
        index = 0;
    }
    // At most 63 bytes remain. If no block was completed, i is 0 and they go behind those already
    // waiting.
    std::memcpy(&buffer_[index], &in[i], length - i);
}

// A second call returns at once, so the stored digest is not disturbed.
void Md5Digest::finalize() {
    if (finalized_) return;
    uint8_t bits[8];
    // The length is saved first, little-endian, because the padding passes through update and
    // would be counted as well.
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(count_[0] >> (8 * i));
        bits[4 + i] = static_cast<uint8_t>(count_[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const uint32_t index = (count_[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving 8 for the length, and adds at least one byte. An index
    // of 3 needs 53, 55 needs 1, and 56 needs 64, which spills into another block.
    const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    update(padding, padLen);
    // These 8 bytes complete the final block and trigger its transform, so state_ may be read only
    // afterwards.
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) digest_[4 * i + k] = static_cast<uint8_t>(state_[i] >> (8 * k));
    std::memset(buffer_, 0, sizeof(buffer_));
    count_[0] = count_[1] = 0;
    // Set last, since update would otherwise discard the padding and the length.
    finalized_ = true;
}

// Gives 32 lower-case digits, high nibble first, or an empty string while the digest is
// unfinished.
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
