// The receiving side of the message engine, mixed into receiver classes.
#pragma once

class GSMessage;

class MessageSubscriber {
public:
    virtual void onMessage(GSMessage* message) = 0;

protected:
    // Not virtual: the engine never owns or deletes a subscriber.
    ~MessageSubscriber() = default;
};
