/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD in place of bad input instead of failing
 * and telling the caller through an optional flag. UTF-8 is repaired as a whole before it is
 * decoded, while UTF-16 is checked unit by unit as it is encoded.
 */
#include "win32/win32_utf.h"

#include <utf8.h>

#include <atomic>
#include <cstdio>
#include <iterator>

namespace utf {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isLeadSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrailSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void reportOnce(const char* what) {
    static std::atomic<bool> reported{false};
    // The exchange lets a single caller print, even when threads race; both directions share the
    // flag.
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "text: invalid %s replaced by U+FFFD (reported for the first text of the run only)\n",
                     what);
    }
}

}  // namespace

size_t findInvalidUtf8(std::string_view text) {
    const auto bad = utf8::find_invalid(text.begin(), text.end());
    // A byte offset, or npos when the text is valid.
    return bad == text.end() ? std::string_view::npos : static_cast<size_t>(bad - text.begin());
}

std::string repairUtf8(std::string_view text, bool* replaced) {
    const bool valid = isValidUtf8(text);
    if (replaced) *replaced = !valid;
    if (valid) return std::string(text);
    reportOnce("UTF-8");
    std::string repaired;
    repaired.reserve(text.size() + 8);
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired), kReplacement);
    return repaired;
}

std::u16string utf8ToUtf16(std::string_view text, bool* replaced) {
    // The unchecked decoder below relies on valid input, which this repair provides.
    const std::string valid = repairUtf8(text, replaced);
    std::u16string out;
    out.reserve(valid.size());
    utf8::unchecked::utf8to16(valid.begin(), valid.end(), std::back_inserter(out));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text, bool* replaced) {
    std::string out;
    out.reserve(text.size());
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t point = text[i];
        if (isLeadSurrogate(point) && i + 1 < text.size() && isTrailSurrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (isLeadSurrogate(point) || isTrailSurrogate(point)) {
            point = kReplacement;
            any = true;
        }
        utf8::unchecked::append(point, std::back_inserter(out));
    }
    if (any) reportOnce("UTF-16");
    if (replaced) *replaced = any;
    return out;
}

}  // namespace utf
