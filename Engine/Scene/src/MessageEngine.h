// Delivers engine messages to every subscriber, at once or at the next
// dispatch of the queue. Every operation holds the engine's recursive lock,
// so subscribers may send, add and remove from inside onMessage.
#pragma once

#include <list>

#include "Kernel/CriticalSection.h"
#include "Kernel/ref_ptr.h"
#include "Scene/GSMessage.h"
#include "Scene/MessageSubscriber.h"

class MessageEngine {
public:
    MessageEngine();
    ~MessageEngine();
    MessageEngine(const MessageEngine&) = delete;
    MessageEngine& operator=(const MessageEngine&) = delete;

    // Appends; an entry equal to the one before it is dropped, so adding the
    // same subscriber twice in a row leaves one entry.
    void addSubscriber(MessageSubscriber* subscriber);
    // Removes every entry of the subscriber; unknown subscribers are ignored.
    void removeSubscriber(MessageSubscriber* subscriber);
    // The engine takes over a newly created message. An immediate message is
    // delivered now and released afterwards; any other waits for the next dispatch.
    void sendMessage(GSMessage* message, bool immediate);
    // Delivers the queue as it stood when the dispatch began; messages sent
    // meanwhile wait for the next dispatch. Releases the batch at the end.
    void dispatch();

    // Number of queued messages, for statistics and tests.
    size_t queuedMessageCount();

private:
    void broadcast(GSMessage* message);

    std::list<ref_ptr<GSMessage>> queue_;
    std::list<MessageSubscriber*> subscribers_;
    CriticalSection lock_;
};

// The engine's message engine (the one created last and still alive), or null.
MessageEngine* msgAccess();
