/*
 * Repairs incoming bytes to valid UTF-8 and then searches and cuts them by code point. Text enters
 * through assign, which runs the repair and recounts the length; the searches and cuts step
 * through the bytes with the two decoding functions, which lean on that repair. There is no index
 * from code points to bytes, so each search or cut walks the text. substr and erase encode the
 * kept code points again and send the result back through assign.
 */
#include "rodadu/core/UTF8String.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace Rodad {
namespace Core {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The library accepts the two noncharacters U+FFFE and U+FFFF; the toolkit's
// texts never hold them.
bool holdsNoncharacter(const std::string& bytes) {
    // Written as a sum because size() is unsigned: size() - 2 would wrap round for a text shorter
    // than two bytes.
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xEF && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) == 0xBE || static_cast<unsigned char>(bytes[i + 2]) == 0xBF)) {
            // Only a lead byte at i counts; a continuation byte cannot be EF.
            return true;
        }
    }
    return false;
}

// Rewrites each noncharacter into the three bytes of a surrogate, which the library refuses as a forbidden code
// point: the repair then gives it one replacement and skips the stray continuation bytes after it, as it does for
// any other forbidden code point. EF is never a continuation byte, so each match starts a sequence of its own.
void markNoncharactersForbidden(std::string& bytes) {
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xEF && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) == 0xBE || static_cast<unsigned char>(bytes[i + 2]) == 0xBF)) {
            bytes[i] = static_cast<char>(0xED);
            bytes[i + 1] = static_cast<char>(0xA0);
            bytes[i + 2] = static_cast<char>(0x80);
            i += 2;
        }
    }
}

// Reads the length from the high bits: 0xC3 >> 5 is 0x6, so two bytes; 0xE2 >> 4 is 0xE, so three;
// 0xF0 >> 3 is 0x1E, so four. A continuation byte such as 0x82 fits no pattern and gives 0.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 0;
}

}  // namespace

uint32_t utf8NextCodePoint(const char*& pos, const char* end) {
    // The lead is read before any check, so callers must make sure that pos is below end.
    const unsigned char lead = static_cast<unsigned char>(*pos);
    const int n = sequenceLength(lead);
    // A sequence that would run beyond end is taken as a single byte, which keeps the reads below
    // inside the buffer.
    if (n <= 1 || end - pos < n) {
        ++pos;
        return lead;
    }
    // The mask keeps the payload bits of the lead. For E2 82 AC, n is 3 and 0xFF >> 4 is 0x0F,
    // which leaves 2; the loop makes that 0x82 and then 0x20AC.
    uint32_t cp = lead & (0xFF >> (n + 1));
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(pos[i]) & 0x3F);
    pos += n;
    return cp;
}

uint32_t utf8PriorCodePoint(const char*& pos, const char* begin, const char* end) {
    // The 0 returned here looks the same as a real U+0000, so the backward searches count their
    // steps by length_ instead of testing the result.
    if (pos <= begin) return 0;
    --pos;
    while (pos > begin && (static_cast<unsigned char>(*pos) & 0xC0) == 0x80) --pos;
    // Decoding advances a copy; pos has to stay on the lead byte so that the next call steps back
    // from there.
    const char* at = pos;
    return utf8NextCodePoint(at, end);
}

std::string fixInvalidUtf8(const std::string& bytes) {
    const bool libraryValid = utf8::find_invalid(bytes.begin(), bytes.end()) == bytes.end();
    if (libraryValid && !holdsNoncharacter(bytes)) return bytes;
    // Padding on both sides makes a sequence cut off by the end count as
    // incomplete instead of as a lack of input.
    std::string padded = kReplacement + bytes + kReplacement;
    markNoncharactersForbidden(padded);
    std::string repaired;
    repaired.reserve(padded.size());
    utf8::replace_invalid(padded.begin(), padded.end(), std::back_inserter(repaired), 0xFFFDu);
    // Both paddings are valid and come through as three bytes each, so this cuts exactly them. For
    // "a" followed by a lone E2, the repaired text has 10 bytes, and the 4 from offset 3 are "a"
    // and one replacement.
    return repaired.substr(3, repaired.size() - 6);
}

int32_t utf8Length(const std::string& bytes) {
    int32_t n = 0;
    const char* pos = bytes.data();
    const char* end = pos + bytes.size();
    while (pos < end) {
        utf8NextCodePoint(pos, end);
        ++n;
    }
    return n;
}

void utf8Append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For 0xE9, cp >> 6 is 3 and the low six bits are 0x29, which gives C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

UTF8String::UTF8String(const char* text) { assign(text ? std::string(text) : std::string()); }

UTF8String::UTF8String(const std::string& bytes) { assign(bytes); }

// The length is counted on the repaired bytes, since a repair can change the number of code
// points. The backward searches and the cuts take their bounds from length_, so the two members
// must change together.
void UTF8String::assign(const std::string& bytes) {
    bytes_ = fixInvalidUtf8(bytes);
    length_ = utf8Length(bytes_);
}

// Passing the member itself works because the repair returns a new string before bytes_ is
// overwritten.
void UTF8String::refresh() { assign(bytes_); }

// The result is an index in code points, not a byte offset: with C3 A9 followed by "a", the "a" is
// found at 1 although it is byte 2.
int32_t UTF8String::find(uint32_t codePoint) const {
    const char* pos = bytes_.data();
    const char* end = pos + bytes_.size();
    for (int32_t i = 0; pos < end; ++i) {
        if (utf8NextCodePoint(pos, end) == codePoint) return i;
    }
    return -1;
}

int32_t UTF8String::findFirstNotOf(uint32_t codePoint) const {
    const char* pos = bytes_.data();
    const char* end = pos + bytes_.size();
    for (int32_t i = 0; pos < end; ++i) {
        if (utf8NextCodePoint(pos, end) != codePoint) return i;
    }
    return -1;
}

int32_t UTF8String::findLast(uint32_t codePoint) const {
    if (length_ == 0) return -1;
    const char* begin = bytes_.data();
    const char* end = begin + bytes_.size();
    const char* pos = end;
    // i counts code points while pos moves over bytes; length_ steps bring pos from the end
    // exactly back to the start.
    for (int32_t i = length_ - 1; i >= 0; --i) {
        if (utf8PriorCodePoint(pos, begin, end) == codePoint) return i;
    }
    return -1;
}

int32_t UTF8String::findLastNotOf(uint32_t codePoint) const {
    if (length_ == 0) return -1;
    const char* begin = bytes_.data();
    const char* end = begin + bytes_.size();
    const char* pos = end;
    for (int32_t i = length_ - 1; i >= 0; --i) {
        if (utf8PriorCodePoint(pos, begin, end) != codePoint) return i;
    }
    return -1;
}

UTF8String UTF8String::substr(int32_t start, int32_t count) const {
    if (start < 0 || start >= length_ || count <= 0) return UTF8String();
    // The count is limited to what is left before it is added, so a huge count cannot overflow:
    // length 5, start 3 and the largest int32_t give 3 + 2 = 5.
    const int32_t last = start + std::min(count, length_ - start);
    std::string out;
    const char* pos = bytes_.data();
    const char* end = pos + bytes_.size();
    for (int32_t i = 0; pos < end && i < last; ++i) {
        const uint32_t cp = utf8NextCodePoint(pos, end);
        if (i >= start) utf8Append(out, cp);
    }
    return UTF8String(out);
}

UTF8String& UTF8String::erase(int32_t start, int32_t count) {
    if (start < 0 || start >= length_ || count <= 0) return *this;
    const int32_t last = start + std::min(count, length_ - start);
    std::string out;
    const char* pos = bytes_.data();
    const char* end = pos + bytes_.size();
    // Unlike in substr, the walk goes on past last, because the tail has to be kept.
    for (int32_t i = 0; pos < end; ++i) {
        const uint32_t cp = utf8NextCodePoint(pos, end);
        if (i < start || i >= last) utf8Append(out, cp);
    }
    assign(out);
    return *this;
}

}  // namespace Core
}  // namespace Rodad
