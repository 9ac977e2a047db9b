// An AI controller: it decides which AI objects it watches, keeps one owned
// observer per watched object, and does its work once a frame.
#pragma once

#include <cstdint>
#include <vector>

class AiObjectInterface;
class AiObserver;
class GSMessage;

class AiController {
public:
    AiController();
    // Deletes every observer, taking each off the object it watches.
    virtual ~AiController();
    AiController(const AiController&) = delete;
    AiController& operator=(const AiController&) = delete;

    virtual AiObserver* createObserver(AiObjectInterface* object) = 0;
    virtual bool acceptsObject(AiObjectInterface* object) = 0;
    virtual void update() = 0;
    // True keeps the message from the controllers after this one.
    virtual bool handleMessage(GSMessage* message) {
        (void)message;
        return false;
    }

    // False when the object is watched already or not accepted.
    bool registerObject(AiObjectInterface* object);
    // Drops and deletes the first observer of the object; nothing for an unwatched one.
    void unregisterObject(AiObjectInterface* object);
    bool isWatching(const AiObjectInterface* object) const;
    const std::vector<AiObserver*>& getObservers() const { return observers_; }

    static int32_t getLiveCount() { return live_count_; }

private:
    std::vector<AiObserver*> observers_;
    static int32_t live_count_;
};
