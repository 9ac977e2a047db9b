#include "Engine/TestCaseEngine.h"

#include <sstream>

#include "Core/FileIO/IOEngine.h"
#include "Core/Input/InputMessages.h"
#include "Core/Kernel/Log.h"
#include "Engine/EntityFactory.h"
#include "Engine/GameStateManager.h"
#include "Engine/MessageEngine.h"

ENTITY_FACTORY_REGISTER(TestCaseEngine)

TestCaseEngine::TestCaseEngine() = default;

bool TestCaseEngine::makePadMessageFromName(const std::string& name, MessageEngine* messages) {
    struct Named {
        const char* names[3];
        PadHappening happening;
    };
    static const Named kNames[] = {
        {{"A", "a", nullptr}, PAD_Button_A_down},
        {{"B", "b", nullptr}, PAD_Button_B_down},
        {{"Y", "y", nullptr}, PAD_Button_Y_down},
        {{"X", "x", nullptr}, PAD_Button_X_down},
        {{"Down", "down", "DOWN"}, PAD_Left_Stick_Down},
        {{"Up", "up", "UP"}, PAD_Left_Stick_Up},
        {{"Right", "right", "RIGHT"}, PAD_Left_Stick_Right},
        {{"Left", "left", "LEFT"}, PAD_Left_Stick_Left},
        {{"LB", "lb", "Lb"}, PAD_Button_LB_down},
        {{"RB", "rb", "Rb"}, PAD_Button_RB_down},
    };
    for (const Named& entry : kNames) {
        for (const char* candidate : entry.names) {
            if (candidate && name == candidate) {
                if (!messages) {
                    LOG_ERROR(Log::NO_NAME, "the pad message \"" + name + "\" has no message engine to go to");
                    return false;
                }
                messages->sendMessage(makePadMessage(entry.happening, PAD_CHANNEL_ANY, 0), false);
                return true;
            }
        }
    }
    return false;
}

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
