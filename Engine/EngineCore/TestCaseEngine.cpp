/*
 * Turns script text into a list of steps and offers the current one to the registered receivers,
 * moving on when at least one takes it. Steps come from a file or a string and are appended, so
 * several scripts run one after the other. Game-state managers join through adapters owned here,
 * while other receivers stay the caller's. The pad helper posts a message for a button name and
 * does not touch the step list.
 */
#include "EngineCore/TestCaseEngine.h"

#include <algorithm>

#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Scene/EntityFactory.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"

ENTITY_FACTORY_REGISTER(TestCaseEngine)

TestCaseEngine* TestCaseEngine::current_instance_ = nullptr;

// Adapts a manager to the receiver interface. The manager is held by raw pointer, so it has to
// live as long as steps are offered.
class TestCaseEngine::StateManagerReceiver final : public TestCaseReceiver {
public:
    explicit StateManagerReceiver(GameStateManager* manager) : manager_(manager) {}
    bool applyTestCase(const std::string& step) override { return manager_->applyTestCase(step); }
    GameStateManager* manager_;
};

TestCaseEngine::TestCaseEngine() : AbstractEntity("TestCaseEngine") { current_instance_ = this; }

TestCaseEngine::~TestCaseEngine() {
    if (current_instance_ == this) current_instance_ = nullptr;
    // Deleted through the final class, as the receiver base has no public or virtual destructor.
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
        // "A # jump" is cut to "A " and then to "A"; a line that is only a comment ends up empty
        // and adds no step.
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
            // "A # comment" reads as "A"; only that one blank goes.
            if (!line.empty() && line.back() == ' ') line.pop_back();
        }
        // Text with CRLF line ends leaves this character behind, and "B\r" would match no button
        // name.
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
    // Takes out one entry, so a receiver added twice is still offered steps once.
    auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
    if (it != receivers_.end()) receivers_.erase(it);
}

void TestCaseEngine::addStateManager(GameStateManager* manager) {
    if (!manager) return;
    state_receivers_.push_back(new StateManagerReceiver(manager));
    addReceiver(state_receivers_.back());
}

void TestCaseEngine::FrameMove(const FrameContext&) {
    if (current_ < steps_.size()) {
        // Without receivers the step waits, and no warning is logged.
        if (receivers_.empty()) return;
        bool taken = false;
        // Loops over a copy, so that a receiver may add or remove receivers while it handles the
        // step.
        for (TestCaseReceiver* receiver : std::vector<TestCaseReceiver*>(receivers_)) {
            // The call stands left of the ||, so the remaining receivers see the step even after
            // one has taken it.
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
    // Reached when the steps are used up, or on the first frame if there are none. Steps added
    // later still run, but the file is not written a second time.
    if (finished_) return;
    finished_ = true;
    if (sound::SoundTools::hasInstance()) sound::SoundTools::instance().writeInvalidEventsFile();
}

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
            // Spelling is matched exactly: "Lb" works, "lB" does not. A null fills an unused third
            // spelling.
            if (!candidate || name != candidate) continue;
            if (!messages) {
                LOG_ERROR(Log::NO_NAME, "the pad message \"" + name + "\" has no message engine to go to");
                return false;
            }
            messages->sendMessage(makePadMessage(entry.happening, PAD_CHANNEL_ANY, 0), false);
            return true;
        }
    }
    return false;
}

bool TestCaseEngine::makePadMessageFromName(const std::string& name) {
    return makePadMessageFromName(name, msgAccess());
}
