// A named function of a player's controller bound to one key, named as the input service names keys ("key:up",
// "mouse:button_left"). Polled once per frame from the input service's key states, which its poll keeps from the
// window's key events, and only while the service's window has the keyboard focus.
#pragma once

#include <string>

#include "Kernel/Referenced.h"

class InputEngine;

class KeyBind : public Referenced {
public:
    KeyBind(const std::string& name, const std::string& key) : key_(key), name_(name) {}

    // Polls the key; false (states kept) while the input service's window lacks the focus, and without a service.
    bool update(const InputEngine* input);
    // Down at the last two polls.
    bool isHeld() const { return previous_down_ && current_down_; }

    const std::string& getKey() const { return key_; }
    void setKey(const std::string& key) { key_ = key; }
    const std::string& getName() const { return name_; }

private:
    std::string key_;
    std::string name_;
    bool previous_down_ = false;
    bool current_down_ = false;
};
