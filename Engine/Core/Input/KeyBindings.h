// The key binds of one player controller, filled from the "KeyBindings"
// section of its configuration file. Copies share their binds.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Input/KeyBind.h"
#include "Kernel/ref_ptr.h"

class Settings;

class KeyBindings {
public:
    KeyBindings() = default;
    KeyBindings(const KeyBindings& other) = default;
    ~KeyBindings() = default;

    // The returned reference points into the set: copy the ref_ptr at once.
    const ref_ptr<KeyBind>& setBind(const std::string& name, uint8_t key);
    // With create false an unknown name answers a null bind and adds nothing.
    const ref_ptr<KeyBind>& getBind(const std::string& name, uint8_t key, bool create);
    // Integer entries are virtual-key codes (low 8 bits), string entries name
    // the key by their first character; a string entry read later wins. False
    // when an entry had to be skipped (an empty string), the rest still bound.
    bool createFromSettings(const Settings& settings);

    size_t size() const { return binds_.size(); }

private:
    ref_ptr<KeyBind> empty_bind_;
    // In the order added; the index finds a name's position, so a file of many binds loads in linear time.
    std::vector<ref_ptr<KeyBind>> binds_;
    std::unordered_map<std::string, size_t> index_;
};
