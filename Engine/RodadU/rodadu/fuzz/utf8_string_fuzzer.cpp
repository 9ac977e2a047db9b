// Any bytes become valid UTF-8 without the noncharacters U+FFFE and U+FFFF,
// valid text stays as it was, and the code-point operations agree with the count.
#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rodadu/core/UTF8String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Rodad::Core::UTF8String text(bytes);
    const std::string& fixed = text.bytes();
    if (!utf8::is_valid(fixed.begin(), fixed.end())) std::abort();
    // These byte sequences are U+FFFE and U+FFFF in UTF-8. A plain byte search is exact on valid
    // text, because 0xEF only ever starts a character.
    if (fixed.find("\xEF\xBF\xBE") != std::string::npos || fixed.find("\xEF\xBF\xBF") != std::string::npos) {
        std::abort();
    }
    if (text.length() != static_cast<int32_t>(utf8::distance(fixed.begin(), fixed.end()))) std::abort();
    // Repairing text that was already repaired must change nothing.
    if (Rodad::Core::UTF8String(fixed).bytes() != fixed) std::abort();
    const bool valid = utf8::is_valid(bytes.begin(), bytes.end()) && bytes.find("\xEF\xBF\xBE") == std::string::npos &&
                       bytes.find("\xEF\xBF\xBF") == std::string::npos;
    if (valid && fixed != bytes) std::abort();
    const int32_t n = text.length();
    // For an odd count such as 5 the cut is 2, and substr(2, 5) asks for more than the 3
    // characters left, so clamping at the end is tested as well.
    const int32_t cut = n / 2;
    if (text.substr(0, cut).length() + text.substr(cut, n).length() != n) std::abort();
    Rodad::Core::UTF8String erased(text);
    erased.erase(0, cut);
    if (erased.bytes() != text.substr(cut, n).bytes()) std::abort();
    const int32_t first = text.find('a');
    const int32_t last = text.findLast('a');
    // Both searches must agree on whether there is a match; when neither finds one, both results
    // are negative.
    if ((first < 0) != (last < 0) || first > last) std::abort();
    return 0;
}
