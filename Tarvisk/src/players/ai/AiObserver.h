// A controller's watch on one AI-controlled object. The controller that made
// it owns it; the object only lists it.
#pragma once

#include <cstdint>

class AiObjectInterface;
class Settings;

class AiObserver {
public:
    explicit AiObserver(AiObjectInterface* object);
    virtual ~AiObserver();
    AiObserver(const AiObserver&) = delete;
    AiObserver& operator=(const AiObserver&) = delete;

    virtual AiObjectInterface* getObjectInterface() const { return object_; }
    virtual void applySettings(const Settings& settings) { (void)settings; }

    // Observers alive in the process, for leak checks.
    static int32_t getLiveCount() { return live_count_; }

private:
    AiObjectInterface* object_;
    static int32_t live_count_;
};
