// The one conversion between UTF-8 and UTF-16 in the program, over utf8-cpp, with one rule for text that is not
// valid (a cut or overlong sequence, an encoded or lone surrogate, a code point past U+10FFFF, a stray byte): each bad
// sequence becomes U+FFFD, and the first such text of the run is reported once on stderr.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf {

// `replaced`, when given, tells whether anything was replaced.
std::u16string utf8ToUtf16(std::string_view text, bool* replaced = nullptr);
std::string utf16ToUtf8(std::u16string_view text, bool* replaced = nullptr);
std::string repairUtf8(std::string_view text, bool* replaced = nullptr);

// The offset of the first byte of the first bad sequence, or npos when the text is valid UTF-8.
size_t findInvalidUtf8(std::string_view text);
inline bool isValidUtf8(std::string_view text) { return findInvalidUtf8(text) == std::string_view::npos; }

}  // namespace utf
