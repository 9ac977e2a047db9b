// Reading the arguments of the menu movie's callbacks. A missing argument
// makes the handler ignore the call; an argument of the wrong kind (a text
// where a number belongs, a number that is not finite or does not fit) is
// refused the same way, and logged, so no junk from the movie reaches the game.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "SwfPlayer.h"

namespace menuargs {

inline bool refuse(const std::string& callback, size_t index, const char* wanted) {
    LOG_WARNING(Log::SCALEFORM, "the menu movie's \"" + callback + "\" gave argument " + std::to_string(index) +
                                    " that is not " + wanted + "; the call is ignored");
    return false;
}

inline bool readInt(const std::string& callback, const std::vector<swf::Value>& values, size_t index, int32_t& out) {
    if (index >= values.size()) return false;
    const swf::Value& v = values[index];
    if (v.kind == swf::Value::INTEGER) {
        out = v.integer;
        return true;
    }
    if (v.kind == swf::Value::NUMBER && std::isfinite(v.number) && v.number >= -2147483648.0 &&
        v.number < 2147483648.0) {
        out = static_cast<int32_t>(v.number);
        return true;
    }
    return refuse(callback, index, "a whole number");
}

inline bool readNumber(const std::string& callback, const std::vector<swf::Value>& values, size_t index, double& out) {
    if (index >= values.size()) return false;
    const swf::Value& v = values[index];
    if (v.kind == swf::Value::INTEGER) {
        out = v.integer;
        return true;
    }
    if (v.kind == swf::Value::NUMBER && std::isfinite(v.number)) {
        out = v.number;
        return true;
    }
    return refuse(callback, index, "a finite number");
}

inline bool readText(const std::string& callback, const std::vector<swf::Value>& values, size_t index,
                     std::string& out) {
    if (index >= values.size()) return false;
    if (values[index].kind != swf::Value::TEXT) return refuse(callback, index, "a text");
    out = values[index].text;
    return true;
}

inline bool readFlag(const std::string& callback, const std::vector<swf::Value>& values, size_t index, bool& out) {
    if (index >= values.size()) return false;
    const swf::Value& v = values[index];
    if (v.kind == swf::Value::FLAG || v.kind == swf::Value::INTEGER) {
        out = v.integer != 0;
        return true;
    }
    if (v.kind == swf::Value::NUMBER && std::isfinite(v.number)) {
        out = v.number != 0.0;
        return true;
    }
    return refuse(callback, index, "a flag");
}

// Text that came from another player (a name, a game's name, a chat line) as
// the movie may show it: no control characters, and at most kMaxPeerText
// bytes, cut where no UTF-8 character is split.
constexpr size_t kMaxPeerText = 64;
inline std::string peerText(const std::string& text, size_t cap = kMaxPeerText) {
    std::string plain;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) plain.push_back(c);
    }
    if (plain.size() <= cap) return plain;
    size_t end = cap;
    while (end > 0 && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80) --end;
    return plain.substr(0, end);
}
// The same, with the characters markup gives a meaning written as entities,
// for the movie's fields that read markup.
inline std::string peerMarkupText(const std::string& text, size_t cap = kMaxPeerText) {
    std::string escaped;
    for (char c : peerText(text, cap)) {
        if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else if (c == '&') {
            escaped += "&amp;";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace menuargs
