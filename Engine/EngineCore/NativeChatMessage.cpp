/*
 * Turns a chat line into bytes and back in the order time, text, name, colour, checking lengths on
 * reading before any string is taken.
 */
#include "EngineCore/NativeChatMessage.h"

#include <cstring>

namespace {
const RGBA_float kMissingColour(1.0f, 0.0f, 0.0f, 1.0f);

bool readBoundedString(ByteReader& reader, size_t maxBytes, std::string& out) {
    const uint32_t remaining = reader.getRemainingSize();
    // An empty remainder skips the search. The limit excludes the NUL, so a 32-byte name takes 33
    // bytes.
    const void* nul = remaining ? std::memchr(reader.getCurrentPtr(), 0, remaining) : nullptr;
    if (!nul) return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - reader.getCurrentPtr());
    if (length > maxBytes) return false;
    return reader.readString(out);
}
}  // namespace

void NativeChatMessage::write(ByteWriter& writer) const {
    writer.writeDouble(time_);
    writer.writeString(text_);
    writer.writeString(user_name_);
    writer.write32(&colour_, sizeof(colour_));
}

bool NativeChatMessage::read(ByteReader& reader) {
    if (!reader.readDouble(time_)) return false;
    // Locals keep the old text and name intact if either string is refused; the time has already
    // been replaced.
    std::string text, name;
    if (!readBoundedString(reader, kMaxTextBytes, text) || !readBoundedString(reader, kMaxUserNameBytes, name)) {
        return false;
    }
    text_ = stripControlCharacters(text);
    user_name_ = stripControlCharacters(name);
    if (reader.getRemainingSize() >= sizeof(colour_)) {
        reader.read32(&colour_, sizeof(float), 4);
    } else {
        colour_ = kMissingColour;
    }
    return true;
}

std::string NativeChatMessage::stripControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, so bytes of 128 and above, as in UTF-8 letters, are kept: 0xC3 is 195, but -61
        // as a signed char.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) out.push_back(c);
    }
    return out;
}
