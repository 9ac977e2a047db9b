// One AI-controlled object, standing for one game player. Controllers watch
// it through observers they own; the object keeps the list of those that
// watch it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/GamePlayer.h"

class AiObserver;
class Settings;

class AiObjectInterface {
public:
    AiObjectInterface(ref_ptr<GamePlayer> player, const std::string& name);
    virtual void applySettings(const Settings& settings) = 0;
    virtual ~AiObjectInterface();
    AiObjectInterface(const AiObjectInterface&) = delete;
    AiObjectInterface& operator=(const AiObjectInterface&) = delete;

    virtual GamePlayer* getPlayer() const { return player_.get(); }
    virtual void update() = 0;

    void addObserver(AiObserver* observer);
    // Removes the observer from the list (it stays its controller's); false when it was not listed.
    bool removeObserver(AiObserver* observer);
    // The object's own settings first when `applyOwn` is set, then every observer's in order.
    void broadcastSettings(const Settings& settings, bool applyOwn);
    // As broadcastSettings with the named block of `source`; false when the block is missing.
    bool loadAndBroadcastSettings(const std::string& blockName, const Settings& source, bool applyOwn);

    const std::string& getName() const { return name_; }
    const std::vector<AiObserver*>& getObservers() const { return observers_; }

    static int32_t getLiveCount() { return live_count_; }

private:
    std::string name_;
    ref_ptr<GamePlayer> player_;
    std::vector<AiObserver*> observers_;
    static int32_t live_count_;
};
