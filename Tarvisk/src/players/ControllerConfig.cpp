/*
 * Reads the configuration in stages; a failed stage only clears the result flag, and the binding
 * loop still runs.
 */
#include "Tarvisk/players/ControllerConfig.h"

#include "Kernel/Log.h"

bool ControllerConfig::load(const std::string& fileName, const ControllerAction* actions, size_t count) {
    file_ = Settings();
    bindings_ = KeyBindings();
    // A second load would otherwise append, leaving getBind on the old entries.
    binds_.clear();
    bool whole = true;
    Settings group;
    if (!file_.load(fileName)) {
        LOG_WARNING(Log::NO_NAME, "controller configuration \"" + fileName + "\" does not load; default keys are used");
        // Leftovers of a failed load must not reach readTuning.
        file_ = Settings();
        whole = false;
    } else if (!file_.get(kKeyBindingsGroup, group)) {
        LOG_WARNING(Log::NO_NAME, "controller configuration \"" + fileName +
                                      "\" has no group \"KeyBindings\"; default keys are used");
        // Only the keys fall back here: file_ stays filled, so readTuning still finds the tuning
        // values.
        whole = false;
    } else if (!bindings_.createFromSettings(group)) {
        whole = false;  // the bindings logged the entry they skipped
    }
    for (size_t i = 0; i < count; ++i)
        binds_.push_back(bindings_.getBind(actions[i].name, actions[i].default_key, true));
    return whole;
}
