// The chat line sent to the other players, and the engine message that tells
// local listeners a chat line was added.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/RGBA_float.h"
#include "Network/NetworkMessage.h"
#include "Scene/GSMessage.h"

class NativeChatMessage : public NetworkMessage {
public:
    static constexpr uint32_t kTypeId = 1;
    // Longer texts and names are refused on both ends.
    static constexpr size_t kMaxTextBytes = 256;
    static constexpr size_t kMaxUserNameBytes = 32;

    NativeChatMessage() = default;
    NativeChatMessage(double time, const std::string& text, const std::string& userName, const RGBA_float& colour)
        : time_(time), text_(text), user_name_(userName), colour_(colour) {}

    void write(ByteWriter& writer) const override;
    // False for a text or name without its NUL or over its limit. Control characters are
    // stripped; a message that ends before the 16 colour bytes reads as red.
    bool read(ByteReader& reader) override;
    uint32_t getTypeId() const override { return kTypeId; }
    NetworkMessage* create() const override { return new NativeChatMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(*this); }

    double getTime() const { return time_; }
    const std::string& getText() const { return text_; }
    const std::string& getUserName() const { return user_name_; }
    const RGBA_float& getColour() const { return colour_; }

    // Drops bytes below 32 and 127 so a peer cannot move the cursor or fake lines.
    static std::string stripControlCharacters(const std::string& text);

private:
    double time_ = 0.0;
    std::string text_;
    std::string user_name_;
    RGBA_float colour_{0.0f, 0.0f, 0.0f, 1.0f};
};

class ChatUpdateMessage : public GSMessage {};
