// Turns a challenge's rings blue when the challenge is taken: the level's
// event scene says so with a gameplay message of the text below, sent by a
// trigger whose outgoing connections lead to the challenge's map markers.
// Any car the trigger holds takes it; the rings stay blue until the next
// event shows them red again.
#pragma once

#include <vector>

#include "Kernel/ref_ptr.h"
#include "Scene/MessageSubscriber.h"

class Challenge;
class GamePlayMessage;
class MessageEngine;
class TarviskEventManager;

class ChallengeRingSwitch : public MessageSubscriber {
public:
    static constexpr const char* kChallengeTakenMessage = "challenge taken";

    // Listens on the message engine while it lives; neither is owned.
    ChallengeRingSwitch(TarviskEventManager* catalogue, MessageEngine* messages);
    ~ChallengeRingSwitch();
    ChallengeRingSwitch(const ChallengeRingSwitch&) = delete;
    ChallengeRingSwitch& operator=(const ChallengeRingSwitch&) = delete;

    void onMessage(GSMessage* message) override;

    // The challenges a message of the text above takes: those of the markers its trigger leads to, in
    // connection order, each once. Empty for any other message or one that no trigger sent.
    std::vector<ref_ptr<Challenge>> challengesTakenBy(const GamePlayMessage& message) const;

private:
    TarviskEventManager* catalogue_;
    MessageEngine* messages_;
};
