/*
 * Checks how the manager, its controllers, the objects they watch and the observers joining the
 * two work together. The Note classes write each hook call to a journal owned by the fixture,
 * reached through a global pointer, so the tests can compare call order across classes. An
 * observer is listed both by its controller and by its object, and the tests check that both lists
 * and the live counts agree after every kind of removal. Message tests go through the engine,
 * which the fixture creates before any manager exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/players/ai/AiController.h"
#include "Tarvisk/players/ai/AiControllerManager.h"
#include "Tarvisk/players/ai/AiObjectInterface.h"
#include "Tarvisk/players/ai/AiObserver.h"
#include "Tarvisk/players/ai/AiPathMap.h"
#include "Tarvisk/players/ai/PathEventMessage.h"

namespace {

// Must be set before any hook runs, as the Note classes write through it without a null check.
std::vector<std::string>* g_journal = nullptr;  // the fixture's while a test runs

class IdlePlayer : public GamePlayer {
public:
    IdlePlayer() : GamePlayer(GamePlayerDescription()) {}
    void update(float) override {}
};

class NoteObserver : public AiObserver {
public:
    NoteObserver(AiObjectInterface* object, std::string owner) : AiObserver(object), owner_(std::move(owner)) {}
    void applySettings(const Settings& settings) override {
        // A level of -1 in the journal would mean that the setting did not arrive.
        g_journal->push_back(owner_ + " observer " + std::to_string(settings.getInt("level", -1)));
    }

private:
    std::string owner_;
};

class NoteObject : public AiObjectInterface {
public:
    NoteObject(ref_ptr<GamePlayer> player, const std::string& name) : AiObjectInterface(player, name) {}
    void applySettings(const Settings& settings) override {
        g_journal->push_back(getName() + " own " + std::to_string(settings.getInt("level", -1)));
    }
    void update() override { g_journal->push_back(getName() + " update"); }
};

// Watches objects whose name does not start with "x"; consumes messages when told to.
class NoteController : public AiController {
public:
    NoteController(std::string name, bool consumes) : name_(std::move(name)), consumes_(consumes) {}
    AiObserver* createObserver(AiObjectInterface* object) override { return new NoteObserver(object, name_); }
    bool acceptsObject(AiObjectInterface* object) override { return object->getName()[0] != 'x'; }
    void update() override { g_journal->push_back(name_ + " update"); }
    // Returning true ends the delivery, so controllers later in the list do not see the message.
    bool handleMessage(GSMessage*) override {
        g_journal->push_back(name_ + " message");
        return consumes_;
    }

private:
    std::string name_;
    bool consumes_;
};

class AiControllerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_journal = &journal_;
        Log::getInstance().setOutputTargets(0);
        engine_ = GameEngine::createInstance();
    }
    // Runs after the test body, so managers and objects local to a test are gone before the engine
    // is deleted. The log stays silent until the engine is down.
    void TearDown() override {
        GameEngine::deleteInstance();
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
        g_journal = nullptr;
    }

    // Two controllers, "c1" then "c2", in the manager, and player a's "car" among its objects, watched by both.
    NoteObject* carWatchedByTwo(AiControllerManager& manager, NoteController*& first, NoteController*& second) {
        first = new NoteController("c1", false);
        second = new NoteController("c2", false);
        // The manager takes over what it is given: clearAll deletes controllers and objects, and
        // unregisterObj deletes the object. The plain pointers handed back to the test are valid
        // only until then.
        manager.addController(first);
        manager.addController(second);
        auto* object = new NoteObject(a_, "car");
        manager.addObject(object);
        first->registerObject(object);
        second->registerObject(object);
        return object;
    }

    GameEngine* engine_ = nullptr;
    std::vector<std::string> journal_;
    // Held by the fixture, so the players outlive both the engine and every object made in a test.
    ref_ptr<GamePlayer> a_{new IdlePlayer()}, b_{new IdlePlayer()};
};

TEST_F(AiControllerManagerTest, AnObjectIsWatchedOncePerControllerAndOnlyWhenAccepted) {
    NoteController controller("c", false);
    NoteObject object(a_, "car");
    NoteObject refused(b_, "xcar");
    EXPECT_TRUE(controller.registerObject(&object));
    // A second registration is refused rather than adding another observer, so the list below
    // holds one entry.
    EXPECT_FALSE(controller.registerObject(&object));
    EXPECT_FALSE(controller.registerObject(&refused));
    ASSERT_EQ(controller.getObservers().size(), 1u);
    // The same observer pointer stands in both lists, so removing it has to update both sides.
    EXPECT_EQ(object.getObservers(), controller.getObservers());
    EXPECT_EQ(controller.getObservers()[0]->getObjectInterface(), &object);
    EXPECT_TRUE(refused.getObservers().empty());

    // Taken while one observer is alive, so the count after the real removal is one lower, not
    // equal.
    const int32_t observers = AiObserver::getLiveCount();
    controller.unregisterObject(&refused);  // not watched: nothing changes
    EXPECT_EQ(AiObserver::getLiveCount(), observers);
    controller.unregisterObject(&object);
    EXPECT_EQ(AiObserver::getLiveCount(), observers - 1);
    EXPECT_TRUE(object.getObservers().empty());
    EXPECT_TRUE(controller.getObservers().empty());
}

TEST_F(AiControllerManagerTest, UpdatesControllersThenObjectsAndSettingsReachObserversAfterTheOwnOnes) {
    AiControllerManager manager;
    NoteController* first = nullptr;
    NoteController* second = nullptr;
    NoteObject* object = carWatchedByTwo(manager, first, second);
    // Controllers update in the order they were added, and objects come after all of them.
    manager.update();
    EXPECT_EQ(journal_, (std::vector<std::string>{"c1 update", "c2 update", "car update"}));

    journal_.clear();
    Settings source, block;
    block.set("level", 7);
    // The level sits in a nested block called "driver", and the name passed to
    // loadAndBroadcastSettings picks the block.
    source.set("driver", block, false);
    // With no block of that name the call returns false and notifies neither the object nor its
    // observers.
    EXPECT_FALSE(object->loadAndBroadcastSettings("shooter", source, true));
    EXPECT_TRUE(journal_.empty());
    EXPECT_TRUE(object->loadAndBroadcastSettings("driver", source, true));
    EXPECT_EQ(journal_, (std::vector<std::string>{"car own 7", "c1 observer 7", "c2 observer 7"}));
    journal_.clear();
    // With false the object's own applySettings is left out and only the observers hear of the
    // block, in the order they were registered.
    object->broadcastSettings(block, false);
    EXPECT_EQ(journal_, (std::vector<std::string>{"c1 observer 7", "c2 observer 7"}));
}

TEST_F(AiControllerManagerTest, UnregisteringAPlayerTakesItsObserversOffEveryController) {
    // Both baselines are taken before the manager exists, so the counts at the end must come back
    // to exactly these values.
    const int32_t objects = AiObjectInterface::getLiveCount();
    const int32_t observers = AiObserver::getLiveCount();
    AiControllerManager manager;
    NoteController* first = nullptr;
    NoteController* second = nullptr;
    NoteObject* object = carWatchedByTwo(manager, first, second);
    EXPECT_EQ(manager.getObjInterface(a_.get()), object);
    EXPECT_EQ(manager.getObjInterface(b_.get()), nullptr);

    manager.unregisterObj(b_.get());  // never registered: all stays
    EXPECT_EQ(manager.getAllObjects().size(), 1u);
    // Two above the baseline: one observer for each controller watching the car.
    EXPECT_EQ(AiObserver::getLiveCount(), observers + 2);

    // Removes and deletes the observers only; the object itself stays registered and can still be
    // looked up by its player.
    manager.unregisterAllControllersObserver(a_.get());
    EXPECT_TRUE(first->getObservers().empty());
    EXPECT_TRUE(second->getObservers().empty());
    EXPECT_EQ(manager.getObjInterface(a_.get()), object);
    EXPECT_EQ(AiObserver::getLiveCount(), observers);

    // Gives the object an observer again, so that unregisterObj has one to take off a controller.
    first->registerObject(object);
    // Deletes the object, so the local pointer must not be used after this line.
    manager.unregisterObj(a_.get());
    EXPECT_TRUE(first->getObservers().empty());
    EXPECT_TRUE(manager.getAllObjects().empty());
    EXPECT_EQ(AiObjectInterface::getLiveCount(), objects);
    EXPECT_EQ(AiObserver::getLiveCount(), observers);
}

TEST_F(AiControllerManagerTest, ClearingDeletesEverythingAndAnObjectOutlivingItsControllerListsNoObserver) {
    const int32_t controllers = AiController::getLiveCount();
    const int32_t observers = AiObserver::getLiveCount();
    // Never added to the manager and declared outside its block, so it outlives the controller
    // that watches it.
    NoteObject kept(a_, "kept");
    {
        AiControllerManager manager;
        auto* controller = new NoteController("c", false);
        manager.addController(controller);
        manager.addObject(new NoteObject(b_, "car"));
        controller->registerObject(manager.getAllObjects()[0]);
        controller->registerObject(&kept);
        EXPECT_EQ(AiController::getLiveCount(), controllers + 1);
        // Deleting the controller must also take its observer off the kept object, or that object
        // would be left with a dangling pointer.
        manager.clearAll();
        EXPECT_TRUE(manager.getAllControllers().empty());
        EXPECT_TRUE(manager.getAllObjects().empty());
        EXPECT_EQ(AiController::getLiveCount(), controllers);
        EXPECT_EQ(AiObserver::getLiveCount(), observers);
        EXPECT_TRUE(kept.getObservers().empty());
    }
    // One reference is the fixture's a_, the other belongs to the kept object.
    EXPECT_EQ(a_->referenceCount(), 2) << "the kept object holds its player";
}

TEST_F(AiControllerManagerTest, MessagesGoToThePathMapFirstThenToControllersUntilOneHandlesThem) {
    AiControllerManager manager;
    manager.addController(new NoteController("c1", false));
    manager.addController(new NoteController("c2", true));
    manager.addController(new NoteController("c3", false));
    ASSERT_NE(manager.getAiPathMap(), nullptr);
    // A message type of its own that the path map does not consume, so it goes on to the
    // controllers.
    struct Other : GSMessage {};
    // With true the message is delivered during the call, so the journal can be checked without a
    // dispatch. c2 consumes it, and c3 is never asked.
    engine_->getMessageEngine()->sendMessage(new Other(), true);
    EXPECT_EQ(journal_, (std::vector<std::string>{"c1 message", "c2 message"}));

    journal_.clear();
    engine_->getMessageEngine()->sendMessage(new PathEventMessage({"loop"}, {}), true);
    EXPECT_TRUE(journal_.empty()) << "the path map consumes path events";

    // Without a path map, path events reach the controllers like any other message.
    manager.setAiPathMap(nullptr);
    engine_->getMessageEngine()->sendMessage(new PathEventMessage({"loop"}, {}), true);
    EXPECT_EQ(journal_, (std::vector<std::string>{"c1 message", "c2 message"}));
}

// A file that cannot be found does not make construction fail. getSettings() gives access to the
// manager's own settings, not a copy, so a value set through it is there on the next call.
TEST_F(AiControllerManagerTest, SettingsComeFromTheNamedFileAndAMissingOneLeavesThemEmpty) {
    AiControllerManager none("");
    EXPECT_TRUE(none.getSettings().getIntMap().empty());
    AiControllerManager missing("no/such/ai.config");
    EXPECT_TRUE(missing.getSettings().getIntMap().empty());
    missing.getSettings().set("aggression", 3);
    EXPECT_EQ(missing.getSettings().getInt("aggression", 0), 3);
}

}  // namespace
