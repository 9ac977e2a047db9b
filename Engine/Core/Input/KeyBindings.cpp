#include "Input/KeyBindings.h"

#include "FileIO/Settings.h"
#include "Input/InputKeyNames.h"
#include "Kernel/Log.h"

const ref_ptr<KeyBind>& KeyBindings::setBind(const std::string& name, const std::string& key) {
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

const ref_ptr<KeyBind>& KeyBindings::getBind(const std::string& name, const std::string& key, bool create) {
    auto found = index_.find(name);
    if (found != index_.end()) return binds_[found->second];
    return create ? setBind(name, key) : empty_bind_;
}

std::string KeyBindings::keyOfText(const std::string& text) {
    if (isKeyName(text)) return text;
    if (text.size() == 1) {
        const char* name = keyNameOfVirtualKey(static_cast<unsigned char>(text[0]));
        if (name) return name;
    }
    return std::string();
}

bool KeyBindings::createFromSettings(const Settings& settings) {
    bool allBound = true;
    for (const auto& [name, value] : settings.getIntMap()) {
        const char* key = keyNameOfVirtualKey(value);
        if (!key) {
            LOG_ERROR(Log::NO_NAME, "key binding \"" + name + "\" names the key code " + std::to_string(value) +
                                        ", which no key answers; its default stays");
            allBound = false;
            continue;
        }
        setBind(name, key);
    }
    for (const auto& [name, value] : settings.getStringMap()) {
        const std::string key = keyOfText(value);
        if (key.empty()) {
            LOG_ERROR(Log::NO_NAME, "key binding \"" + name + "\" names no key (\"" + value + "\"); its default stays");
            allBound = false;
            continue;
        }
        setBind(name, key);
    }
    return allBound;
}
