/*
 * Keeps the list of observers watching one object and passes settings on to them. The list does
 * not own its entries, so an observer must be removed before its controller deletes it.
 */
#include "Tarvisk/players/ai/AiObjectInterface.h"

#include <algorithm>

#include "FileIO/Settings.h"
#include "Tarvisk/players/ai/AiObserver.h"

int32_t AiObjectInterface::live_count_ = 0;

AiObjectInterface::AiObjectInterface(ref_ptr<GamePlayer> player, const std::string& name)
    : name_(name), player_(player) {
    ++live_count_;
}

AiObjectInterface::~AiObjectInterface() { --live_count_; }

void AiObjectInterface::addObserver(AiObserver* observer) { observers_.push_back(observer); }

bool AiObjectInterface::removeObserver(AiObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return false;
    observers_.erase(it);
    return true;
}

void AiObjectInterface::broadcastSettings(const Settings& settings, bool applyOwn) {
    if (applyOwn) applySettings(settings);
    // Walks a copy, so an observer may add or remove list entries while it applies settings. It
    // must not delete an observer whose turn is still to come.
    for (AiObserver* observer : std::vector<AiObserver*>(observers_)) observer->applySettings(settings);
}

bool AiObjectInterface::loadAndBroadcastSettings(const std::string& blockName, const Settings& source, bool applyOwn) {
    Settings block;
    if (!source.get(blockName, block)) return false;
    broadcastSettings(block, applyOwn);
    return true;
}
