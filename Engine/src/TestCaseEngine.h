// Runs scripted test cases: each frame the current case is offered to every
// receiver (game-state managers), and the next case follows once one of them
// took it.
#pragma once

#include <string>
#include <vector>

#include "Engine/AbstractEntity.h"

class GameStateManager;
class MessageEngine;

class TestCaseEngine : public AbstractEntity {
public:
    TestCaseEngine();
    ENTITY_TYPE_OPERATIONS(TestCaseEngine)
    void Init(const char* argument) override;
    void Render() override {}
    void FrameMove() override;

    // One case per non-empty line; false (logged) when the file cannot be read.
    bool loadTestFile(const std::string& path);
    void addStateManager(GameStateManager* manager);
    // Queues the any-pad press (pad index 0) a test case names by a button or
    // direction ("A", "b", "Down", "LB" ...); false, and nothing posted, for other names.
    static bool makePadMessageFromName(const std::string& name, MessageEngine* messages);
    size_t remainingTestCases() const { return cases_.size() - current_; }
    const std::vector<std::string>& getTestCases() const { return cases_; }

private:
    std::vector<std::string> cases_;
    size_t current_ = 0;
    std::vector<GameStateManager*> receivers_;
};
