// The key binds of one player controller, filled from the "KeyBindings" section of its configuration file. Keys
// are named as the input service names them ("key:up"); the Windows virtual-key codes the files once held are
// still read. Copies share their binds.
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
    const ref_ptr<KeyBind>& setBind(const std::string& name, const std::string& key);
    // With create false an unknown name answers a null bind and adds nothing.
    const ref_ptr<KeyBind>& getBind(const std::string& name, const std::string& key, bool create);
    // String entries name their key ("key:up"); older files' entries are still read: an integer is a Windows
    // virtual-key code, a one-character string the virtual key of its byte (so "W" is the W key). A string
    // entry wins over an integer of the same name. False when an entry named no key and was skipped (logged),
    // the rest still bound.
    bool createFromSettings(const Settings& settings);
    // The key an entry's text names: a key name as it stands, a single character as the virtual key of its
    // byte; empty when it names none.
    static std::string keyOfText(const std::string& text);

    size_t size() const { return binds_.size(); }

private:
    ref_ptr<KeyBind> empty_bind_;
    // In the order added; the index finds a name's position, so a file of many binds loads in linear time.
    std::vector<ref_ptr<KeyBind>> binds_;
    std::unordered_map<std::string, size_t> index_;
};
