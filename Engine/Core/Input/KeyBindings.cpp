#include "Input/KeyBindings.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

const ref_ptr<KeyBind>& KeyBindings::setBind(const std::string& name, uint8_t key) {
    auto found = index_.find(name);
    if (found != index_.end()) {
        const ref_ptr<KeyBind>& bind = binds_[found->second];
        bind->setKey(key);
        return bind;
    }
    index_.emplace(name, binds_.size());
    binds_.push_back(ref_ptr<KeyBind>(new KeyBind(name, key)));
    return binds_.back();
}

const ref_ptr<KeyBind>& KeyBindings::getBind(const std::string& name, uint8_t key, bool create) {
    auto found = index_.find(name);
    if (found != index_.end()) return binds_[found->second];
    return create ? setBind(name, key) : empty_bind_;
}

bool KeyBindings::createFromSettings(const Settings& settings) {
    bool allBound = true;
    for (const auto& [name, value] : settings.getIntMap()) {
        // Key codes are 0-255: a code outside would wrap onto another key (256 onto 0, -1 onto 255).
        if (value < 0 || value > 0xFF) {
            LOG_ERROR(Log::NO_NAME, "key binding \"" + name + "\" names the key code " + std::to_string(value) +
                                        ", outside 0-255; its default stays");
            allBound = false;
            continue;
        }
        setBind(name, static_cast<uint8_t>(value));
    }
    for (const auto& [name, value] : settings.getStringMap()) {
        if (value.empty()) {
            LOG_ERROR(Log::NO_NAME, "key binding \"" + name + "\" names no key; its default stays");
            allBound = false;
            continue;
        }
        setBind(name, static_cast<uint8_t>(value[0]));
    }
    return allBound;
}
