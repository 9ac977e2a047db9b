/*
 * Provides text and encoding helpers: MD5 digests as Base64 or hex, Base64 in both directions,
 * number formatting, ASCII lower case and line-end conversion. The encoder and the decoder share
 * one alphabet, from which the decoder's reverse table is built at compile time, so the two cannot
 * drift apart. The functions keep no mutable state between calls.
 */
#include "Kernel/KernelUtils.h"

#include <array>
#include <charconv>

#include "Kernel/Md5Digest.h"

// The digest is the same with or without progress, since MD5 does not depend on how the input is
// split. An empty buffer produces no progress call.
std::string md5Base64(const void* buffer, uint32_t length, void (*progress)(int)) {
    Md5Digest md5;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (progress == nullptr) {
        md5.update(bytes, length);
    } else {
        // The + 1 keeps the chunk above zero for short input and limits the callbacks to 100.
        const uint32_t chunk = length / 100 + 1;
        uint64_t chunksDone = 0;
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = length - done < chunk ? length - done : chunk;
            md5.update(bytes + done, n);
            done += n;
            ++chunksDone;
            // Whole chunks are counted, so a short last one can overshoot: 10000 bytes make 100
            // chunks of 101, which gives 101 and is capped to 100. The product needs 64 bits for
            // large buffers.
            const uint64_t percent = chunksDone * chunk * 100 / length;
            progress(static_cast<int>(percent > 100 ? 100 : percent));
        }
    }
    md5.finalize();
    return base64Encode(md5.digest(), 16);
}

std::string md5Hex(const std::string& text) { return Md5Digest(text).hexdigest(); }

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a Base64 digit; -1 for bytes that are none.
constexpr std::array<int8_t, 256> kBase64Values = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return values;
}();
}  // namespace

// Strict decoding: whitespace and missing padding are rejected, and bytes is empty after any
// failure. Empty text succeeds with no bytes.
bool base64Decode(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            if (c == '=') {
                // Padding only closes the last group, in its last one or two places.
                if (!last || k < 2) return bytes.clear(), false;
                ++pad;
                v[k] = 0;
                continue;
            }
            // A digit after padding, as in "AB=C", is turned into an error here.
            v[k] = pad > 0 ? -1 : kBase64Values[static_cast<unsigned char>(c)];
            if (v[k] < 0) return bytes.clear(), false;
        }
        // Four 6-bit digits form 24 bits. "TWE=" has the digits 19, 22, 4 and a padding 0, giving
        // 0x4D6100; one '=' drops the last byte and leaves 0x4D 0x61.
        const uint32_t group = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                               (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

std::string base64Encode(const void* data, uint32_t length) {
    const char* alphabet = kBase64Alphabet;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    uint32_t i = 0;
    for (; i + 2 < length; i += 3) {
        const uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes are left over and the missing ones count as zero bits. The single byte 0x4D
    // yields digits 19 and 16, hence "TQ==".
    if (i < length) {
        const bool two = i + 1 < length;
        const uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (two ? static_cast<uint32_t>(in[i + 1]) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += two ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string intToString(int value) {
    // A buffer per call: a shared one would let concurrent callers corrupt each other.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    // to_chars writes no terminator, so the end pointer sets the length. The longest int,
    // -2147483648, takes 11 characters.
    return std::string(buf, res.ptr);
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact and the locale plays no
// part.
std::string toLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string normalizeLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skipping the '\n' of a "\r\n" pair keeps it one line end: "a\r\nb\rc" becomes
            // "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
