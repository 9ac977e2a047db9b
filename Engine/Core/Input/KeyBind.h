// A named function of a player's controller bound to one Windows virtual key,
// polled once per frame while the game window has the keyboard focus.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Referenced.h"

class KeyBind : public Referenced {
public:
    KeyBind(const std::string& name, uint8_t key) : key_(key), name_(name) {}

    // Polls the key; false (states kept) while the game window lacks the focus.
    bool update();
    // Down at the last two polls.
    bool isHeld() const { return previous_down_ && current_down_; }

    uint8_t getKey() const { return key_; }
    void setKey(uint8_t key) { key_ = key; }
    const std::string& getName() const { return name_; }

private:
    uint8_t key_;
    std::string name_;
    bool previous_down_ = false;
    bool current_down_ = false;
};
