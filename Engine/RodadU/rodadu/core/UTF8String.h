// Text of the toolkit: bytes that are always valid UTF-8, measured and indexed
// in code points. Every way of filling a string repairs the bytes first.
#pragma once

#include <cstdint>
#include <string>

namespace Rodad {
namespace Core {

// Decodes the sequence at pos and advances pos by its lead byte's length; a
// byte that is no lead yields itself and advances by one. Continuation bytes
// are taken on trust: repaired text guarantees them. pos never passes end.
uint32_t utf8NextCodePoint(const char*& pos, const char* end);
// Steps back to the previous lead byte (not before begin) and decodes there.
uint32_t utf8PriorCodePoint(const char*& pos, const char* begin, const char* end);
// Replaces every invalid sequence by U+FFFD; valid text comes back unchanged.
std::string fixInvalidUtf8(const std::string& bytes);
int32_t utf8Length(const std::string& bytes);
// Standard encoding of one code point (1 to 4 bytes) appended to out.
void utf8Append(std::string& out, uint32_t codePoint);

class UTF8String {
public:
    UTF8String() = default;
    UTF8String(const char* text);          // NOLINT: built from literals everywhere
    UTF8String(const std::string& bytes);  // NOLINT
    UTF8String(const UTF8String&) = default;
    UTF8String& operator=(const UTF8String&) = default;
    virtual ~UTF8String() = default;

    void assign(const std::string& bytes);
    // For code that changed the bytes in place.
    void refresh();

    int32_t length() const { return length_; }
    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }

    int32_t find(uint32_t codePoint) const;
    int32_t findFirstNotOf(uint32_t codePoint) const;
    int32_t findLast(uint32_t codePoint) const;
    int32_t findLastNotOf(uint32_t codePoint) const;

    UTF8String substr(int32_t start, int32_t count) const;
    UTF8String& erase(int32_t start, int32_t count);

    bool operator==(const UTF8String& o) const { return bytes_ == o.bytes_; }
    bool operator!=(const UTF8String& o) const { return bytes_ != o.bytes_; }
    UTF8String operator+(const UTF8String& o) const { return UTF8String(bytes_ + o.bytes_); }

private:
    std::string bytes_;
    int32_t length_ = 0;
};

}  // namespace Core
}  // namespace Rodad
