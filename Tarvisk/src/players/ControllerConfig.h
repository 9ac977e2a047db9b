// The key bindings and tuning values of one human controller, read from its
// configuration file: the group "KeyBindings" binds action names to keys by
// the input service's key names, the top level holds the tuning values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Input/KeyBind.h"
#include "Input/KeyBindings.h"
#include "Kernel/ref_ptr.h"

struct ControllerAction {
    const char* name;
    const char* default_key;  // a key name of the input service
};

class ControllerConfig {
public:
    static constexpr const char* kKeyBindingsGroup = "KeyBindings";

    // Reads the file and makes a binding for each action, in order, with its
    // default key where the file binds none. A file that does not load or has
    // no group counts as empty (logged); false then, and false also when an
    // entry had to be skipped; every action is bound either way.
    bool load(const std::string& fileName, const ControllerAction* actions, size_t count);

    // The binding of the action at that place in the table given to load.
    const ref_ptr<KeyBind>& getBind(size_t action) const { return binds_.at(action); }
    KeyBindings& getKeyBindings() { return bindings_; }
    // Leaves `value` as it is when the file has no such key of that type.
    template <class T>
    void readTuning(const std::string& key, T& value) const {
        T read{};
        if (file_.get(key, read)) value = read;
    }

private:
    Settings file_;
    KeyBindings bindings_;
    std::vector<ref_ptr<KeyBind>> binds_;
};
