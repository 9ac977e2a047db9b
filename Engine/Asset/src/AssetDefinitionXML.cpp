/*
 * Converts between XML attribute text and values. text fetches an attribute; toFloat, toInt and
 * toIntFromFloat read its leading part through numberStart and answer 0 or the nearest limit
 * instead of failing. On the way out, attribute sends a value through escape into a stream such as
 * classicStream makes.
 */
#include "Asset/AssetDefinitionXML.h"

#include <tinyxml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>

namespace assetxml {
namespace {
// Skips the blanks the C conversions skip, and a plus sign that from_chars refuses.
const char* numberStart(const std::string& text, const char*& end) {
    const char* p = text.data();
    end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    // One plus is skipped, and not before a minus: "+5" reads as 5, while "+-5" and "++5" still
    // show from_chars a plus and so give 0.
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-') ++p;
    return p;
}

// Casting a NaN or a double outside the int32 range is undefined, so both are settled before the
// cast: 3000000000 becomes 2147483647.
int32_t clampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
}  // namespace

std::string text(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? std::string(value) : std::string();
}

bool has(const TiXmlElement* element, const char* name) { return element && element->Attribute(name) != nullptr; }

float toFloat(const std::string& text) {
    const char* end = nullptr;
    const char* p = numberStart(text, end);
    float value = 0.0f;
    // Reading stops at the first character that does not fit, so "12px" gives 12. On a range error
    // value is left alone, hence the second reading as a double: 1e39 ends as the largest float,
    // 1e-50 as 0.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The C conversion gives the signed infinity or zero; keep the sign it would.
        double wide = 0.0;
        std::from_chars(p, end, wide, std::chars_format::general);
        return std::fabs(wide) > 1.0
                   ? (wide < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max())
                   : 0.0f;
    }
    return result.ec == std::errc() ? value : 0.0f;
}

int32_t toInt(const std::string& text) {
    const char* end = nullptr;
    const char* p = numberStart(text, end);
    int64_t value = 0;
    const auto result = std::from_chars(p, end, value, 10);
    // Beyond 64 bits there is no value to clamp, so the sign alone picks the limit.
    if (result.ec == std::errc::result_out_of_range)
        return (p < end && *p == '-') ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    if (result.ec != std::errc()) return 0;
    return clampToInt(double(value));
}

// Reads exponents, which toInt does not: "1e3" gives 1000 here and 1 there. Whole numbers above
// 16777216 take the float's rounding, so 16777217 comes out as 16777216.
int32_t toIntFromFloat(const std::string& text) { return clampToInt(std::trunc(double(toFloat(text)))); }

std::string escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#x0A;"; break;
        case '\r': out += "&#x0D;"; break;
        case '\t': out += "&#x09;"; break;
        default:
            // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would otherwise
            // count as below 0x20. The two halves of the byte give the hex digits, 0x1F giving 1
            // and F.
            if (static_cast<unsigned char>(c) < 0x20) {
                // Other control bytes as references too, so the text stays one line and reads back.
                static const char kHex[] = "0123456789ABCDEF";
                out += "&#x";
                out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                out += kHex[static_cast<unsigned char>(c) & 0xF];
                out += ';';
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool isElementName(const std::string& name) {
    if (name.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    // The first character has the stricter test: digits, minus and dot may follow but not lead, so
    // "A-1" passes and "2D" does not.
    if (!(std::isalpha(first) || first == '_' || first == ':' || first >= 0x80)) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || u == '_' || u == ':' || u == '-' || u == '.' || u >= 0x80)) return false;
    }
    return true;
}

std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// The name goes out as given, so it must already be a valid attribute name.
void attribute(std::ostringstream& out, const char* name, const std::string& value) {
    out << ' ' << name << "=\"" << escape(value) << '"';
}
}  // namespace assetxml
