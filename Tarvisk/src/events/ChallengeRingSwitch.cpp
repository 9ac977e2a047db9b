/*
 * Listens for gameplay messages and has the catalogue switch the rings of each challenge taken.
 * onMessage filters by message type, challengesTakenBy follows the sending trigger's connections
 * to map markers and on to their challenges, and each result goes to setDonutRingAssets. The
 * subscription lasts from constructor to destructor, so the catalogue must stay alive as long as
 * messages can arrive.
 */
#include "Tarvisk/events/ChallengeRingSwitch.h"

#include <algorithm>

#include "Scene/AbstractTrigger.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/events/TarviskEventManager.h"

ChallengeRingSwitch::ChallengeRingSwitch(TarviskEventManager* catalogue, MessageEngine* messages)
    : catalogue_(catalogue), messages_(messages) {
    if (messages_) messages_->addSubscriber(this);
}

ChallengeRingSwitch::~ChallengeRingSwitch() {
    // The engine may have gone first; only the live one still lists this.
    if (messages_ && messages_ == msgAccess()) messages_->removeSubscriber(this);
}

std::vector<ref_ptr<Challenge>> ChallengeRingSwitch::challengesTakenBy(const GamePlayMessage& message) const {
    std::vector<ref_ptr<Challenge>> taken;
    if (!catalogue_ || !message.trigger_ || message.message_ != kChallengeTakenMessage) return taken;
    for (EventNodeConnection* connection : message.trigger_->getOutputConnections()) {
        AbstractEventNode* target = connection ? connection->getTargetNode() : nullptr;
        // The matching type name is what makes the static_cast below valid.
        if (!target || target->getTypeName() != MapMarkerEvent::kTypeName) continue;
        const ref_ptr<Challenge> challenge =
            catalogue_->getChallengeOfMarker(*static_cast<const MapMarkerEvent*>(target));
        if (challenge && std::find(taken.begin(), taken.end(), challenge) == taken.end()) taken.push_back(challenge);
    }
    return taken;
}

void ChallengeRingSwitch::onMessage(GSMessage* message) {
    const auto* gameplay = dynamic_cast<const GamePlayMessage*>(message);
    if (!gameplay) return;
    // A null catalogue gives an empty list, so the loop body needs no check of its own.
    for (const ref_ptr<Challenge>& challenge : challengesTakenBy(*gameplay))
        catalogue_->setDonutRingAssets(challenge, true);
}
