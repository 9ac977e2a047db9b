#include "Engine/TestCaseEngine.h"

#include <sstream>

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Engine/EntityFactory.h"
#include "Engine/GameStateManager.h"

ENTITY_FACTORY_REGISTER(TestCaseEngine)

TestCaseEngine::TestCaseEngine() = default;

void TestCaseEngine::Init(const char*) {}

bool TestCaseEngine::loadTestFile(const std::string& path) {
    std::string text;
    if (!IOEngine::getInstance() || IOEngine::getInstance()->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "the test file \"" + path + "\" cannot be read");
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        cases_.push_back(line.substr(start));
    }
    return true;
}

void TestCaseEngine::addStateManager(GameStateManager* manager) {
    if (manager) receivers_.push_back(manager);
}

void TestCaseEngine::FrameMove() {
    if (current_ >= cases_.size()) return;
    bool taken = false;
    for (GameStateManager* receiver : receivers_) {
        taken = receiver->applyTestCase(cases_[current_]) || taken;
    }
    if (taken) ++current_;
}
