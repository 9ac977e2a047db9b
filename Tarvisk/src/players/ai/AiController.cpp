/*
 * Pairs each watched object with one observer made by the subclass. Registration lists the
 * observer twice, with the object and in observers_, and both unregistering and destruction take
 * it off the object before deleting it. The destructor calls into the watched objects, so they
 * must still exist when a controller dies.
 */
#include "Tarvisk/players/ai/AiController.h"

#include "Kernel/Log.h"
#include "Tarvisk/players/ai/AiObjectInterface.h"
#include "Tarvisk/players/ai/AiObserver.h"

int32_t AiController::live_count_ = 0;

AiController::AiController() { ++live_count_; }

AiController::~AiController() {
    // An object that outlives this controller must not list a deleted observer.
    for (AiObserver* observer : observers_) {
        if (AiObjectInterface* object = observer->getObjectInterface()) object->removeObserver(observer);
        delete observer;
    }
    --live_count_;
}

bool AiController::isWatching(const AiObjectInterface* object) const {
    for (const AiObserver* observer : observers_)
        if (observer->getObjectInterface() == object) return true;
    return false;
}

bool AiController::registerObject(AiObjectInterface* object) {
    // The tests run in this order, so acceptsObject sees only non-null objects that have no
    // observer here yet.
    if (!object || isWatching(object) || !acceptsObject(object)) return false;
    AiObserver* observer = createObserver(object);
    if (!observer) {
        LOG_ERROR(Log::NO_NAME, "an AI controller made no observer for \"" + object->getName() + "\"");
        return false;
    }
    object->addObserver(observer);
    observers_.push_back(observer);
    return true;
}

void AiController::unregisterObject(AiObjectInterface* object) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if ((*it)->getObjectInterface() != object) continue;
        AiObserver* observer = *it;
        if (object) object->removeObserver(observer);
        // The erase invalidates the iterator, so the function returns from inside the loop instead
        // of searching on.
        observers_.erase(it);
        delete observer;
        return;
    }
}
