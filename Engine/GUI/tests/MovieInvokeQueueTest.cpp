// Values handed to movies, kept display objects and the calls recorded for
// the movie thread to make at the start of its next loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformInvokeQueues.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Scene/FrameClock.h"

namespace {
// Builds a movie from the bare 8-byte header, so it has no clips and its display objects are those
// a test declares. The definition is returned and not an instance, because objects are declared on
// it first.
ref_ptr<ScaleformMovieBase> invokeHeaderOnlyMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    return new ScaleformMovieBase(file);
}

// Joins the movie's recorded calls in the order they were made, each followed by a semicolon: two
// calls read "a.x();b.y();". An empty text means that no call was made, which the tests use to
// show that a queued call is still waiting.
std::string callsText(const ref_ptr<ScaleformMovieInstance>& movie) {
    std::string text;
    for (const ScaleformMovieCall& call : movie->getCalls()) text += call.toText() + ";";
    return text;
}

class MovieInvokeQueueTest : public ::testing::Test {
protected:
    // The module has to exist before it can play the movie, and both objects are declared before
    // the instance is made from the definition.
    void SetUp() override {
        module_ = std::make_unique<ScaleformModule>();
        ref_ptr<ScaleformMovieBase> base = invokeHeaderOnlyMovie();
        base->declareObject("team_info");
        base->declareObject("team_info.comrade_information");
        movie_ = base->createInstance();
        module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
        team_ = movie_->getActionscriptObject("team_info");
        // A fatal failure in SetUp makes gtest skip the test's body, so the tests can use team_
        // without checking it.
        ASSERT_TRUE(team_);
    }
    // The object and the movie are let go before the module. reset does nothing on an empty
    // pointer, so a test may have destroyed the module itself.
    void TearDown() override {
        team_ = nullptr;
        movie_ = nullptr;
        module_.reset();
    }
    // One loop of the movie thread (run here: the tests install no threads).
    void loop() {
        module_->BeginUpdate();
        module_->FinishUpdate(false);
    }

    std::unique_ptr<ScaleformModule> module_;
    ref_ptr<ScaleformMovieInstance> movie_;
    ref_ptr<ScaleformActionscriptObject> team_;
};

TEST(ScaleformArgumentTest, EachKindBecomesItsMovieValueAndNoneConvertsToNothing) {
    struct Case {
        ScaleformArgument argument;
        ScaleformArgument::Kind kind;
        swf::Value value;
    };
    // The plain text is a case of its own because C++ prefers turning a character pointer into a
    // bool over making a std::string of it. Without a constructor for such pointers, "lap" would
    // become a flag.
    const Case cases[] = {
        {ScaleformArgument(2), ScaleformArgument::KIND_INTEGER, swf::Value::ofInteger(2)},
        {ScaleformArgument(2.5), ScaleformArgument::KIND_NUMBER, swf::Value::ofNumber(2.5)},
        {ScaleformArgument("lap"), ScaleformArgument::KIND_TEXT, swf::Value::ofText("lap")},
        {ScaleformArgument(std::string("two")), ScaleformArgument::KIND_TEXT, swf::Value::ofText("two")},
        {ScaleformArgument(true), ScaleformArgument::KIND_FLAG, swf::Value::ofFlag(true)},
        {ScaleformArgument(false), ScaleformArgument::KIND_FLAG, swf::Value::ofFlag(false)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.argument.getKind(), c.kind);
        // The target starts out with a different value, so a conversion that reports success
        // without writing would be caught.
        swf::Value out = swf::Value::ofText("before");
        EXPECT_TRUE(c.argument.toMovieValue(out));
        EXPECT_EQ(out, c.value);
    }
    swf::Value untouched = swf::Value::ofNumber(7.0);
    // An argument of no kind reports false and leaves the target as it was, so a caller has to
    // look at the result before using the value.
    EXPECT_FALSE(ScaleformArgument().toMovieValue(untouched));
    EXPECT_EQ(untouched, swf::Value::ofNumber(7.0));
}

TEST(ScaleformArgumentTest, ACopyOfABorrowedValueOwnsItsOwnAndOutlivesTheOriginal) {
    // The value is on the heap so that it can be destroyed in the middle of the test while the
    // copies live on.
    auto original = std::make_unique<swf::Value>(swf::Value::ofArray({swf::Value::ofInteger(4)}));
    // An argument made from a pointer holds that same pointer. The value must therefore outlive
    // this argument, though not its copies.
    ScaleformArgument borrowed(original.get());
    EXPECT_EQ(borrowed.getKind(), ScaleformArgument::KIND_MOVIE_VALUE);
    EXPECT_EQ(borrowed.movieValue(), original.get());
    ScaleformArgument copy = borrowed;
    EXPECT_EQ(copy.getKind(), ScaleformArgument::KIND_OWNED_MOVIE_VALUE);
    EXPECT_NE(copy.movieValue(), original.get());
    // Copying an owned value makes yet another one. If two arguments shared it, both would release
    // the same value.
    ScaleformArgument copyOfCopy = copy;
    EXPECT_EQ(copyOfCopy.getKind(), ScaleformArgument::KIND_OWNED_MOVIE_VALUE);
    EXPECT_NE(copyOfCopy.movieValue(), copy.movieValue());
    // From here on borrowed points at a destroyed value and must not be read; only the copies are
    // used.
    original.reset();
    swf::Value out;
    ASSERT_TRUE(copy.toMovieValue(out));
    EXPECT_EQ(out, swf::Value::ofArray({swf::Value::ofInteger(4)}));
}

TEST(ScaleformArgumentTest, FromAMovieValueTakesFlagsAsIntegersAndRefusesOtherValues) {
    // Each row gives all three readings. Those that do not belong to the kind are expected at
    // their defaults of 0, 0.0 and an empty text.
    struct Case {
        swf::Value value;
        ScaleformArgument::Kind kind;
        int integer;
        double number;
        std::string text;
    };
    const Case cases[] = {
        {swf::Value::ofFlag(true), ScaleformArgument::KIND_INTEGER, 1, 0.0, ""},
        {swf::Value::ofFlag(false), ScaleformArgument::KIND_INTEGER, 0, 0.0, ""},
        {swf::Value::ofInteger(-9), ScaleformArgument::KIND_INTEGER, -9, 0.0, ""},
        {swf::Value::ofNumber(0.25), ScaleformArgument::KIND_NUMBER, 0, 0.25, ""},
        {swf::Value::ofText("gate"), ScaleformArgument::KIND_TEXT, 0, 0.0, "gate"},
    };
    for (const Case& c : cases) {
        // The argument begins as the text "old", so the integer and number rows also check that
        // the former text is cleared.
        ScaleformArgument argument("old");
        ASSERT_TRUE(argument.fromMovieValue(c.value));
        EXPECT_EQ(argument.getKind(), c.kind);
        EXPECT_EQ(argument.getInteger(), c.integer);
        EXPECT_EQ(argument.getNumber(), c.number);
        EXPECT_EQ(argument.getText(), c.text);
    }
    // An undefined value and an array, even an empty one, have no argument kind to go to. The
    // refused argument keeps both its kind and its 3.5.
    for (const swf::Value& refused : {swf::Value(), swf::Value::ofArray({})}) {
        ScaleformArgument argument(3.5);
        EXPECT_FALSE(argument.fromMovieValue(refused));
        EXPECT_EQ(argument.getKind(), ScaleformArgument::KIND_NUMBER);
        EXPECT_EQ(argument.getNumber(), 3.5);
    }
}

TEST_F(MovieInvokeQueueTest, AnObjectCallOfDefaultsPassesOneUndefinedWhileAMovieCallPassesNone) {
    // An object call passes its first argument even when it was left out, as undefined. A movie
    // call stops before it, so the same call shows empty brackets.
    EXPECT_TRUE(team_->invoke("refresh"));
    EXPECT_TRUE(movie_->invoke("root.refresh"));
    EXPECT_EQ(callsText(movie_), "team_info.refresh(undefined);root.refresh();");
}

TEST_F(MovieInvokeQueueTest, AnObjectCallEndsAtTheFirstArgumentAfterTheFirstThatDoesNotConvert) {
    // Traced by position: the first argument is none and goes in as undefined, 2 and true convert,
    // the fourth is none and ends the list. The 9 behind it is dropped although it would convert.
    EXPECT_TRUE(team_->invoke("set", ScaleformArgument(), 2, ScaleformArgument(true), ScaleformArgument(), 9));
    team_->invoke("move", 1.5, -2.0);
    EXPECT_EQ(callsText(movie_), "team_info.set(undefined, 2, true);team_info.move(1.5, -2);");
}

TEST_F(MovieInvokeQueueTest, ChildrenAreFoundOnlyWhereTheMovieHoldsThem) {
    ref_ptr<ScaleformActionscriptObject> comrade = team_->getChild("comrade_information");
    ASSERT_TRUE(comrade);
    EXPECT_EQ(comrade->getPath(), "team_info.comrade_information");
    EXPECT_FALSE(team_->getChild("enemy_information"));
    // An object with no movie and no path finds no children and makes no calls; both fail quietly,
    // so such holders can exist before they are bound.
    ref_ptr<ScaleformActionscriptObject> holder = new ScaleformActionscriptObject(nullptr, "");
    EXPECT_FALSE(holder->getChild("comrade_information"));
    EXPECT_FALSE(holder->invoke("refresh", 1));
    // The setter needs no declared member: "name" exists once it is set, while "rank" was not set
    // and reads as missing.
    comrade->setMemberText("name", "Ilsa");
    ScaleformValue name;
    ASSERT_TRUE(comrade->getMember("name", name));
    EXPECT_EQ(name, ScaleformValue::ofText("Ilsa"));
    EXPECT_FALSE(comrade->getMember("rank", name));
}

TEST_F(MovieInvokeQueueTest, QueuedObjectCallsAreMadeOnceEachInTheLoopAfterTheHandOver) {
    // A queued call of no arguments is later written as clear(), without the undefined that a
    // direct object call passes.
    EXPECT_TRUE(queueObjectInvoke(team_, "clear"));
    EXPECT_TRUE(queueObjectInvoke(team_, "set", 3, "Rook", true, ScaleformArgument(), 5));
    // This loop runs before the hand-over and must find nothing to do. Recorded calls wait until
    // swapQueuedObjectInvokes passes them on.
    loop();
    EXPECT_EQ(callsText(movie_), "") << "made before the hand-over";
    // The hand-over makes no call itself; it only lets the next loop make them.
    swapQueuedObjectInvokes();
    EXPECT_EQ(callsText(movie_), "");
    loop();
    EXPECT_EQ(callsText(movie_), "team_info.clear();team_info.set(3, \"Rook\", true);");
    // A further loop must not repeat the calls, so the count stays at 2.
    loop();
    EXPECT_EQ(movie_->getCalls().size(), 2u);
}

TEST_F(MovieInvokeQueueTest, CallsHandedOverTwiceBeforeOneLoopAreAllMade) {
    queueObjectInvoke(team_, "first");
    // The first call is handed over here and the second by FrameMoveNoPhysic, with no loop
    // between. The second hand-over has to add to the calls still waiting: replacing them would
    // lose team_info.first().
    swapQueuedObjectInvokes();
    queueObjectInvoke(team_, "second", 2);
    module_->FrameMoveNoPhysic(FrameClock::frame());
    loop();
    EXPECT_EQ(callsText(movie_), "team_info.first();team_info.second(2);");
}

TEST_F(MovieInvokeQueueTest, AQueuedMovieCallKeepsItsTextAndMovieValueUntilTheLoopMakesIt) {
    // Text and value are on the heap so that both can be destroyed before the loop runs. The queue
    // must have taken copies, or the call would read freed memory.
    auto text = std::make_unique<std::string>("Checkpoint 3");
    auto value =
        std::make_unique<swf::Value>(swf::Value::ofArray({swf::Value::ofInteger(1), swf::Value::ofInteger(2)}));
    // The movie's own queue needs no hand-over: the next loop makes these calls. The list ends at
    // the fourth argument, which is none, so the 4 is dropped.
    EXPECT_TRUE(movie_->queueInvoke("root.alert", *text, value.get(), 0.5, ScaleformArgument(), 4));
    EXPECT_TRUE(movie_->queueInvoke("root.clear"));
    EXPECT_FALSE(movie_->queueInvoke(""));
    text.reset();
    value.reset();
    EXPECT_EQ(callsText(movie_), "");
    loop();
    EXPECT_EQ(callsText(movie_), "root.alert(\"Checkpoint 3\", [1, 2], 0.5);root.clear();");
    loop();
    EXPECT_EQ(movie_->getCalls().size(), 2u);
}

TEST_F(MovieInvokeQueueTest, OnlyTheLastCallsAreKeptWhileEveryOneStillReachesTheMovie) {
    // Two calls more than are kept, so the first two, numbers 0 and 1, must fall out.
    const size_t made = ScaleformMovieInstance::kMaxCalls + 2;
    for (size_t i = 0; i < made; ++i) {
        const int value = static_cast<int>(i);
        // Even numbers are invocations and odd ones set the timer. The oldest entry kept is
        // therefore number 2, an invocation, and the newest is the last number, a set value.
        if (i % 2) {
            movie_->setNumber("root.timer", value);
        } else {
            movie_->invoke("root.setTimer", value);
        }
    }
    const std::vector<ScaleformMovieCall> calls = movie_->getCalls();
    ASSERT_EQ(calls.size(), ScaleformMovieInstance::kMaxCalls);
    EXPECT_EQ(calls.front().toText(), "root.setTimer(2)");
    EXPECT_EQ(calls.back().toText(), "root.timer = " + std::to_string(made - 1));
    // The movie's state and its invocations are checked apart from the kept calls. They include
    // what fell out of the list: half of all calls made were invocations, number 0 among them.
    EXPECT_EQ(movie_->getValue("root.timer"), swf::Value::ofNumber(static_cast<double>(made - 1)));
    EXPECT_EQ(movie_->getInvocations().size(), made / 2);
}

TEST_F(MovieInvokeQueueTest, CallsStillQueuedGoWithTheModuleAndReleaseTheirMovies) {
    queueObjectInvoke(team_, "pending");
    movie_->queueInvoke("root.pending");
    // This direct call is the only one that runs. It is told apart from the queued call of the
    // same name by its undefined: the queued one would read handed().
    team_->invoke("handed");
    queueObjectInvoke(team_, "handed");
    // Calls are now left in three places when the module goes: those handed over, the one recorded
    // after this line, and the one in the movie's own queue. Each of them may hold references that
    // must be released.
    swapQueuedObjectInvokes();
    queueObjectInvoke(team_, "pending");
    // Taking the movie off the module's list drops that reference, so the counts below show
    // whether the queued calls dropped theirs.
    module_->removeMovie(movie_);
    module_.reset();
    // Only the test's own references remain.
    EXPECT_EQ(team_->referenceCount(), 1);
    // One reference is movie_ itself and the other is held by team_, the object bound to this
    // movie.
    EXPECT_EQ(movie_->referenceCount(), 2);
    EXPECT_EQ(callsText(movie_), "team_info.handed(undefined);");
}
}  // namespace
