// Plays a scripted test case: a text file of pad button names, one a line.
// Each frame the current step is offered to every receiver (the game-state
// stack); once one of them takes it the next step follows. When the script is
// used up the sound layer writes its file of invalid events, once.
#pragma once

#include <string>
#include <vector>

#include "Scene/AbstractEntity.h"

class TestCaseReceiver {
public:
    // True when the step was used.
    virtual bool applyTestCase(const std::string& step) = 0;

protected:
    ~TestCaseReceiver() = default;
};

class GameStateManager;
class MessageEngine;

class TestCaseEngine : public AbstractEntity {
public:
    TestCaseEngine();
    ~TestCaseEngine() override;
    ENTITY_TYPE_OPERATIONS(TestCaseEngine)
    void Init(const char* argument) override;
    void Render() override {}
    void FrameMove(const FrameContext& frame) override;

    // Appends the steps of the file; false (logged) when it cannot be read.
    bool loadTestFile(const std::string& path);
    // Appends the steps of a script text (comments and blank lines dropped).
    void addSteps(const std::string& text);
    void addReceiver(TestCaseReceiver* receiver);
    void removeReceiver(TestCaseReceiver* receiver);
    // The game-state stack as a receiver.
    void addStateManager(GameStateManager* manager);
    // Queues the any-pad press (pad index 0) a step names by a button or direction ("A", "b",
    // "Down", "LB" ...); false, and nothing posted, for other names.
    static bool makePadMessageFromName(const std::string& name, MessageEngine* messages);
    // The same through the engine's message engine.
    bool makePadMessageFromName(const std::string& name);

    const std::vector<std::string>& getSteps() const { return steps_; }
    size_t getCurrentStep() const { return current_; }
    bool isFinished() const { return finished_; }

    // The instance made last, or null once it is gone.
    static TestCaseEngine* getCurrent() { return current_instance_; }

private:
    class StateManagerReceiver;

    std::vector<TestCaseReceiver*> receivers_;
    std::vector<std::string> steps_;
    size_t current_ = 0;
    bool finished_ = false;
    // The step already reported as taken by no receiver.
    size_t unaccepted_logged_ = static_cast<size_t>(-1);
    std::vector<StateManagerReceiver*> state_receivers_;
    static TestCaseEngine* current_instance_;
};
