#include "Core/Kernel/KernelUtils.h"

#include <charconv>

#include "Core/Kernel/Md5Digest.h"

std::string md5Base64(const void* buffer, uint32_t length, void (*progress)(int)) {
    Md5Digest md5;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (progress == nullptr) {
        md5.update(bytes, length);
    } else {
        const uint32_t chunk = length / 100 + 1;
        uint64_t chunksDone = 0;
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = length - done < chunk ? length - done : chunk;
            md5.update(bytes + done, n);
            done += n;
            ++chunksDone;
            const uint64_t percent = chunksDone * chunk * 100 / length;
            progress(static_cast<int>(percent > 100 ? 100 : percent));
        }
    }
    md5.finalize();
    return base64Encode(md5.digest(), 16);
}

std::string md5Hex(const std::string& text) { return Md5Digest(text).hexdigest(); }

std::string base64Encode(const void* data, uint32_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
    return std::string(buf, res.ptr);
}

std::string toLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}
