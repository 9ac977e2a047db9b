// Movie callbacks: raised by a movie on any thread, queued by the movie
// service and delivered on its main thread to the listeners of the movie
// instances that play the raising movie.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MovieServiceFixture.h"

namespace {
// A HUD that notes every callback it hears, with the thread it ran on.
class ListeningHUD : public ScaleformHUD {
public:
    // Two handlers share one name, and their order here is the order the tests expect them to be
    // called in.
    explicit ListeningHUD(const std::string& tag) : ScaleformHUD(KIND_SCREEN, 0, 1), tag_(tag) {
        loadMovie("hud/listening.swf");
        addExternalInterfaceListener("onButtonClicked", this, &ListeningHUD::onFirst);
        addExternalInterfaceListener("onButtonClicked", this, &ListeningHUD::onSecond);
        addExternalInterfaceListener("onClose", this, &ListeningHUD::onFirst);
    }
    // Only this handler records its thread, so threads_ lines up with heard_ only where onSecond
    // has not run.
    void onFirst(const std::string& name, const std::vector<ScaleformValue>& arguments) {
        heard_.push_back(tag_ + " first " + name + describe(arguments));
        threads_.push_back(std::this_thread::get_id());
    }
    void onSecond(const std::string& name, const std::vector<ScaleformValue>& arguments) {
        heard_.push_back(tag_ + " second " + name + describe(arguments));
    }
    // Puts a space before each value, so a callback without arguments ends at its name; texts come
    // out in quotes, as in a first onButtonClicked "btn_Ready".
    static std::string describe(const std::vector<ScaleformValue>& arguments) {
        std::string text;
        for (const auto& value : arguments) text += " " + ScaleformMovieCall::valueText(value);
        return text;
    }
    std::string tag_;
    std::vector<std::string> heard_;
    std::vector<std::thread::id> threads_;
};

class MovieCallbackTest : public MovieServiceFixture {
protected:
    void SetUp() override {
        MovieServiceFixture::SetUp();
        // The file has to exist before the HUD is made, because the HUD's constructor loads it.
        writeMovie("hud/listening.swf");
        hud_ = new ListeningHUD("a");
        ASSERT_TRUE(hud_->hasMovie());
        // Showing the HUD lists its movie with the module; a movie that is not listed hears
        // nothing.
        hud_->show(false);
    }
    void TearDown() override {
        // Drops the HUD and its movie while the module still exists; the base takes the rest down
        // afterwards.
        hud_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    ref_ptr<ListeningHUD> hud_;
};

TEST_F(MovieCallbackTest, CallbacksWaitForDeliveryAndReachListenersInRegistrationOrder) {
    ASSERT_TRUE(hud_->getMovie()->raiseExternalInterface("onButtonClicked", {ScaleformValue::ofText("btn_Ready")}));
    hud_->getMovie()->raiseExternalInterface("onClose");
    // Raising only queues the record: no handler runs until delivery.
    EXPECT_TRUE(hud_->heard_.empty());
    EXPECT_EQ(module_->getQueuedExternalInterfaceCount(), 2u);
    deliverCallbacks();
    // Delivery finishes one record with all its listeners before it takes the next, so both button
    // handlers come before the close.
    const std::vector<std::string> expected = {"a first onButtonClicked \"btn_Ready\"",
                                               "a second onButtonClicked \"btn_Ready\"", "a first onClose"};
    EXPECT_EQ(hud_->heard_, expected);
    EXPECT_EQ(module_->getQueuedExternalInterfaceCount(), 0u);
}

TEST_F(MovieCallbackTest, NamesMatchExactlyAndUnknownNamesAreDropped) {
    // Differs from the registered name only in letter case, which is enough to miss it.
    hud_->getMovie()->raiseExternalInterface("onbuttonclicked", {ScaleformValue::ofInteger(1)});
    hud_->getMovie()->raiseExternalInterface("nobody_listens");
    hud_->getMovie()->raiseFsCommand("quit", "now");
    deliverCallbacks();
    EXPECT_TRUE(hud_->heard_.empty());
    // A command nobody handles is still taken off its queue, so such records do not pile up.
    EXPECT_EQ(module_->getQueuedFsCommandCount(), 0u);
}

TEST_F(MovieCallbackTest, CallbacksRaisedOnAnotherThreadAreDeliveredOnlyOnTheMainThread) {
    std::thread movieThread([this] {
        hud_->getMovie()->raiseExternalInterface("onClose", {ScaleformValue::ofFlag(true)});
        // Finishing an update away from the main thread must leave the record queued, as the count
        // of 1 below shows.
        module_->FinishUpdate(true);
    });
    // Joining first means the raising thread is done before heard_ and the queue are read here.
    movieThread.join();
    EXPECT_TRUE(hud_->heard_.empty());
    EXPECT_EQ(module_->getQueuedExternalInterfaceCount(), 1u);
    deliverCallbacks();
    ASSERT_EQ(hud_->heard_.size(), 1u);
    EXPECT_EQ(hud_->heard_[0], "a first onClose true");
    EXPECT_EQ(hud_->threads_[0], std::this_thread::get_id());
}

TEST_F(MovieCallbackTest, AMovieListedTwiceHearsTwiceAndAnUnlistedOneNotAtAll) {
    ref_ptr<ListeningHUD> quiet = new ListeningHUD("b");
    // SetUp has already listed this movie once, so this is its second listing, and delivery goes
    // by listing rather than by movie. The other HUD was never shown and has none.
    module_->playMovie(hud_->getMovie(), 2, ScaleformModule::STAGE_TOP);
    hud_->getMovie()->raiseExternalInterface("onClose");
    quiet->getMovie()->raiseExternalInterface("onClose");
    deliverCallbacks();
    EXPECT_EQ(hud_->heard_.size(), 2u);
    EXPECT_TRUE(quiet->heard_.empty());
}

// A HUD that takes itself off the screen when told to close.
class ClosingHUD : public ScaleformHUD {
public:
    ClosingHUD() : ScaleformHUD(KIND_SCREEN, 1, 1) {
        loadMovie("hud/listening.swf");
        addExternalInterfaceListener("onClose", this, &ClosingHUD::onClose);
    }
    void onClose(const std::string&, const std::vector<ScaleformValue>&) {
        ++closes_;
        // Changes the module's list of playing movies while a delivery is going through it.
        hide();
    }
    int closes_ = 0;
};

TEST_F(MovieCallbackTest, AListingTakenAwayByAnEarlierListenerHearsNothingMore) {
    ref_ptr<ClosingHUD> closer = new ClosingHUD();
    closer->show(false);
    module_->playMovie(closer->getMovie(), 3, ScaleformModule::STAGE_TOP);
    closer->getMovie()->raiseExternalInterface("onClose");
    deliverCallbacks();
    // Two listings would mean two calls, but the first call hides the HUD, so the second must be
    // found gone at the moment its turn comes.
    EXPECT_EQ(closer->closes_, 1);
    EXPECT_FALSE(module_->isPlaying(closer->getMovie()));
}

TEST_F(MovieCallbackTest, AKeptObjectDeliversTheQueuedCallbacksBeforeItsMemberIsSet) {
    EXPECT_FALSE(hud_->getMovie()->getActionscriptObject("Panel"));
    // Objects are declared on the shared movie base, so an instance made afterwards can find Panel
    // where the earlier one did not.
    resources_->loadAs<ScaleformMovieBase>("media:/hud/listening.swf", true)->declareObject("Panel");
    ref_ptr<ListeningHUD> later = new ListeningHUD("b");
    later->show(false);
    ref_ptr<ScaleformActionscriptObject> panel = later->getMovie()->getActionscriptObject("Panel");
    ASSERT_TRUE(panel);
    later->getMovie()->raiseExternalInterface("onClose");
    // No delivery is asked for in this test: setting the member delivers what is queued first, so
    // the handler has run by the next line.
    panel->setMemberNumber("alpha", 0.5);
    ASSERT_EQ(later->heard_.size(), 1u);
    double alpha = 0.0;
    ASSERT_TRUE(later->getMovie()->getNumber("Panel.alpha", alpha));
    EXPECT_EQ(alpha, 0.5);
}

// A HUD whose handler makes its movie call back again at once.
class EchoingHUD : public ScaleformHUD {
public:
    EchoingHUD() : ScaleformHUD(KIND_SCREEN, 0, 1) {
        loadMovie("hud/listening.swf");
        addExternalInterfaceListener("echo", this, &EchoingHUD::onEcho);
    }
    void onEcho(const std::string&, const std::vector<ScaleformValue>&) {
        ++heard_;
        // Queues a new record from inside a delivery. If that delivery also took records added on
        // the way, it would never end.
        movie_->raiseExternalInterface("echo");
    }
    int heard_ = 0;
};

TEST_F(MovieCallbackTest, ACallbackRaisedByAListenerWaitsForTheNextDelivery) {
    ref_ptr<EchoingHUD> echo = new EchoingHUD();
    echo->show(false);
    echo->getMovie()->raiseExternalInterface("echo");
    for (int delivery = 1; delivery <= 3; ++delivery) {
        deliverCallbacks();
        EXPECT_EQ(echo->heard_, delivery);
        // Each round consumes one record and leaves the one its handler raised, so the count stays
        // at 1 and the handler runs once per delivery.
        EXPECT_EQ(module_->getQueuedExternalInterfaceCount(), 1u);
    }
}

TEST_F(MovieCallbackTest, ACallbackOfAMovieGoneBeforeDeliveryReachesNoLaterMovie) {
    hud_->getMovie()->raiseExternalInterface("onClose");
    // Releases the movie with its record still queued.
    hud_ = nullptr;
    // Made where the old one was, often at its very address.
    ref_ptr<ListeningHUD> successor = new ListeningHUD("next");
    successor->show(false);
    deliverCallbacks();
    // The record must not be matched by address alone, or the successor would hear a callback
    // raised by its predecessor. The record is dropped instead.
    EXPECT_TRUE(successor->heard_.empty());
    EXPECT_EQ(module_->getQueuedExternalInterfaceCount(), 0u);
}

TEST_F(MovieCallbackTest, RecordsLeftInTheQueueGoWithTheModule) {
    hud_->getMovie()->raiseExternalInterface("onClose", {ScaleformValue::ofText("left")});
    hud_->getMovie()->raiseFsCommand("left", "behind");
    // Releases the HUD first, so the queued records are all that is left for the module to clean
    // up.
    hud_ = nullptr;
    dropModule();
    // The leak checker of the sanitised build fails the run if they stayed.
    EXPECT_FALSE(ScaleformModule::instance_);
}

TEST_F(MovieCallbackTest, WithoutTheModuleARaisedCallbackIsDropped) {
    // Holds a reference of its own, so the movie outlives both the HUD and the module.
    ref_ptr<ScaleformMovieInstance> movie = hud_->getMovie();
    hud_ = nullptr;
    dropModule();
    // The false result tells the caller that the callback was not queued.
    EXPECT_FALSE(movie->raiseExternalInterface("onClose"));
}
}  // namespace
