#include "Engine/TestCaseEngine.h"

#include <algorithm>

#include "Core/Audio/FMODSoundTools.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Engine/EntityFactory.h"
#include "Engine/GameEngine.h"
#include "Engine/GameStateManager.h"
#include "Engine/InputMessages.h"
#include "Engine/MessageEngine.h"

ENTITY_FACTORY_REGISTER(TestCaseEngine)

TestCaseEngine* TestCaseEngine::current_instance_ = nullptr;

class TestCaseEngine::StateManagerReceiver final : public TestCaseReceiver {
public:
    explicit StateManagerReceiver(GameStateManager* manager) : manager_(manager) {}
    bool applyTestCase(const std::string& step) override { return manager_->applyTestCase(step); }
    GameStateManager* manager_;
};

TestCaseEngine::TestCaseEngine() : AbstractEntity("TestCaseEngine") { current_instance_ = this; }

TestCaseEngine::~TestCaseEngine() {
    if (current_instance_ == this) current_instance_ = nullptr;
    for (StateManagerReceiver* receiver : state_receivers_) delete receiver;
}

void TestCaseEngine::Init(const char*) {}

bool TestCaseEngine::loadTestFile(const std::string& path) {
    std::string text;
    if (!IOEngine::getInstance() || IOEngine::getInstance()->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "the test file \"" + path + "\" cannot be read");
        return false;
    }
    addSteps(text);
    return true;
}

void TestCaseEngine::addSteps(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
            // "A # comment" reads as "A"; only that one blank goes.
            if (!line.empty() && line.back() == ' ') line.pop_back();
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) steps_.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void TestCaseEngine::addReceiver(TestCaseReceiver* receiver) {
    if (receiver) receivers_.push_back(receiver);
}

void TestCaseEngine::removeReceiver(TestCaseReceiver* receiver) {
    auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
    if (it != receivers_.end()) receivers_.erase(it);
}

void TestCaseEngine::addStateManager(GameStateManager* manager) {
    if (!manager) return;
    state_receivers_.push_back(new StateManagerReceiver(manager));
    addReceiver(state_receivers_.back());
}

void TestCaseEngine::FrameMove() {
    if (current_ < steps_.size()) {
        if (receivers_.empty()) return;
        bool taken = false;
        for (TestCaseReceiver* receiver : std::vector<TestCaseReceiver*>(receivers_)) {
            taken = receiver->applyTestCase(steps_[current_]) || taken;
        }
        if (taken) {
            ++current_;
        } else if (unaccepted_logged_ != current_) {
            // Offered again every frame; said once so a stuck script is visible in the log.
            unaccepted_logged_ = current_;
            LOG_WARNING(Log::NO_NAME, "test step " + std::to_string(current_ + 1) + " \"" + steps_[current_] +
                                          "\" is taken by no receiver; it waits");
        }
        return;
    }
    if (finished_) return;
    finished_ = true;
    sound::FMODSoundTools::writeInvalidEventsFile();
}

namespace {
template <class T>
GSMessage* makeMessage() {
    return new T();
}

struct PadName {
    const char* name;
    GSMessage* (*make)();
};

const PadName kPadNames[] = {
    {"A", makeMessage<MsgXBOXPad_ANY_Button_A_down>},        {"a", makeMessage<MsgXBOXPad_ANY_Button_A_down>},
    {"B", makeMessage<MsgXBOXPad_ANY_Button_B_down>},        {"b", makeMessage<MsgXBOXPad_ANY_Button_B_down>},
    {"Y", makeMessage<MsgXBOXPad_ANY_Button_Y_down>},        {"y", makeMessage<MsgXBOXPad_ANY_Button_Y_down>},
    {"X", makeMessage<MsgXBOXPad_ANY_Button_X_down>},        {"x", makeMessage<MsgXBOXPad_ANY_Button_X_down>},
    {"Down", makeMessage<MsgXBOXPad_ANY_Left_Stick_Down>},   {"down", makeMessage<MsgXBOXPad_ANY_Left_Stick_Down>},
    {"DOWN", makeMessage<MsgXBOXPad_ANY_Left_Stick_Down>},   {"Up", makeMessage<MsgXBOXPad_ANY_Left_Stick_Up>},
    {"up", makeMessage<MsgXBOXPad_ANY_Left_Stick_Up>},       {"UP", makeMessage<MsgXBOXPad_ANY_Left_Stick_Up>},
    {"Right", makeMessage<MsgXBOXPad_ANY_Left_Stick_Right>}, {"right", makeMessage<MsgXBOXPad_ANY_Left_Stick_Right>},
    {"RIGHT", makeMessage<MsgXBOXPad_ANY_Left_Stick_Right>}, {"Left", makeMessage<MsgXBOXPad_ANY_Left_Stick_Left>},
    {"left", makeMessage<MsgXBOXPad_ANY_Left_Stick_Left>},   {"LEFT", makeMessage<MsgXBOXPad_ANY_Left_Stick_Left>},
    {"LB", makeMessage<MsgXBOXPad_ANY_Button_LB_down>},      {"lb", makeMessage<MsgXBOXPad_ANY_Button_LB_down>},
    {"Lb", makeMessage<MsgXBOXPad_ANY_Button_LB_down>},      {"RB", makeMessage<MsgXBOXPad_ANY_Button_RB_down>},
    {"rb", makeMessage<MsgXBOXPad_ANY_Button_RB_down>},      {"Rb", makeMessage<MsgXBOXPad_ANY_Button_RB_down>},
};
}  // namespace

bool TestCaseEngine::makePadMessageFromName(const std::string& name) {
    for (const PadName& pad : kPadNames) {
        if (name != pad.name) continue;
        MessageEngine* messages = msgAccess();
        if (!messages) {
            LOG_ERROR(Log::NO_NAME, "no message engine takes the pad message of test step \"" + name + "\"");
            return false;
        }
        messages->sendMessage(pad.make(), false);
        return true;
    }
    return false;
}
