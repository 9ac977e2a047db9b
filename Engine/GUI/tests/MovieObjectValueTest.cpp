// Objects made for a movie and filled by the game before they are set on it,
// and the release of a playing movie's player movie when its instance dies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {
// Makes an instance of a movie that is only an 8-byte header, so every path in these tests is one
// the test has set. The local definition goes at the end, which leaves the instance holding it;
// the release tests rely on this.
ref_ptr<ScaleformMovieInstance> plainMovie() {
    const std::string bytes{'F', 'W', 'S', 10, 8, 0, 0, 0};
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    return definition->createInstance();
}
}  // namespace

TEST(MovieObjectValue, AFilledObjectSetsItsMembersUnderThePath) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = plainMovie();
    ScaleformValue info;
    movie->createObject(info);
    EXPECT_EQ(info.kind, ScaleformValue::OBJECT);
    EXPECT_TRUE(info.member_names.empty()) << "made empty, with no class";
    ScaleformValue crew;
    movie->createObject(crew);
    // The inner object is filled before it is put into info, so it goes in with its driver.
    ASSERT_TRUE(crew.setMember("driver", ScaleformValue::ofText("Sable")));
    ASSERT_TRUE(info.setMember("speed", ScaleformValue::ofNumber(212.5)));
    ASSERT_TRUE(info.setMember("lap", ScaleformValue::ofInteger(2)));
    ASSERT_TRUE(info.setMember("boost", ScaleformValue::ofFlag(true)));
    ASSERT_TRUE(info.setMember("ranks", ScaleformValue::ofArray({ScaleformValue::ofInteger(3)})));
    ASSERT_TRUE(info.setMember("crew", crew));
    // Replacing a member keeps its place: lap is still second, after speed, in the text of the
    // call checked at the end, now with the value 3.
    ASSERT_TRUE(info.setMember("lap", ScaleformValue::ofInteger(3))) << "a member set again is replaced";

    // Setting the object makes a path for each member, and for the members of inner objects in
    // turn: crew's driver is read as root.info.crew.driver.
    ASSERT_TRUE(movie->setValue("root.info", info));
    double number = 0.0;
    ASSERT_TRUE(movie->getNumber("root.info.speed", number));
    EXPECT_EQ(number, 212.5);
    ASSERT_TRUE(movie->getNumber("root.info.lap", number));
    EXPECT_EQ(number, 3.0);
    ASSERT_TRUE(movie->getNumber("root.info.boost", number));
    EXPECT_EQ(number, 1.0);
    std::string text;
    ASSERT_TRUE(movie->getText("root.info.crew.driver", text));
    EXPECT_EQ(text, "Sable");
    EXPECT_EQ(movie->getArray("root.info.ranks").size(), 1u);
    EXPECT_TRUE(movie->hasObject("root.info")) << "the path is a display object of the movie now";
    EXPECT_TRUE(movie->hasObject("root.info.crew"));

    // Read back whole, the object holds what was set (numbers as the movie keeps them).
    const ScaleformValue back = movie->getValue("root.info");
    // The members are checked one by one. Comparing the whole object with info would also compare
    // the integer kinds, which the movie need not keep.
    ASSERT_EQ(back.kind, ScaleformValue::OBJECT);
    ASSERT_NE(back.findMember("speed"), nullptr);
    EXPECT_EQ(*back.findMember("speed"), ScaleformValue::ofNumber(212.5));
    ASSERT_NE(back.findMember("crew"), nullptr);
    ASSERT_NE(back.findMember("crew")->findMember("driver"), nullptr);
    EXPECT_EQ(*back.findMember("crew")->findMember("driver"), ScaleformValue::ofText("Sable"));
    // The recorded call shows the object as it was passed, with its members in the order they were
    // first set and the inner object written out.
    EXPECT_EQ(movie->getCalls().back().toText(),
              "root.info = {speed: 212.5, lap: 3, boost: true, ranks: [3], crew: {driver: \"Sable\"}}");
}

TEST(MovieObjectValue, AnObjectSetAgainReplacesEverythingThePathHeld) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = plainMovie();
    // The path holds a number and has a member below it at the same time, so the object has to
    // replace both.
    ASSERT_TRUE(movie->setNumber("root.info", 4.0));
    ASSERT_TRUE(movie->setNumber("root.info.old", 1.0));
    // The name shares the letters of "root.info", but a "-" follows and not a ".". In ASCII "-"
    // comes just before ".", so in sorted order this path lies between root.info and
    // root.info.old, where clearing by prefix or range could take it along.
    ASSERT_TRUE(movie->setNumber("root.info-count", 9.0)) << "a neighbour whose name only starts alike";
    ScaleformValue info;
    movie->createObject(info);
    ASSERT_TRUE(info.setMember("fresh", ScaleformValue::ofText("yes")));
    ASSERT_TRUE(movie->setValue("root.info", info));
    double number = 0.0;
    EXPECT_FALSE(movie->getNumber("root.info", number)) << "the number the path held went";
    EXPECT_FALSE(movie->getNumber("root.info.old", number)) << "and the old members with it";
    ASSERT_TRUE(movie->getNumber("root.info-count", number));
    EXPECT_EQ(number, 9.0);
    const ScaleformValue back = movie->getValue("root.info");
    EXPECT_EQ(back.member_names, std::vector<std::string>{"fresh"});
}

TEST(MovieObjectValue, MembersAreSetOnlyOnAnObjectByAPlainName) {
    ScaleformValue object = ScaleformValue::ofObject();
    ScaleformValue number = ScaleformValue::ofNumber(1.0);
    EXPECT_FALSE(number.setMember("a", ScaleformValue::ofInteger(1))) << "a number has no members";
    EXPECT_FALSE(object.setMember("", ScaleformValue::ofInteger(1)));
    EXPECT_FALSE(object.setMember("a.b", ScaleformValue::ofInteger(1))) << "a dotted name is a path, not a member";
    // The refused names must not leave an entry behind, not even one without a value.
    EXPECT_TRUE(object.member_names.empty());
    EXPECT_EQ(object.findMember("a"), nullptr);
    // The refusal leaves the argument unchanged, so it still holds its 7.
    ScaleformArgument argument(7);
    EXPECT_FALSE(argument.fromMovieValue(object)) << "an object converts to no argument";
    EXPECT_EQ(argument.getInteger(), 7);
}

TEST(MovieObjectValue, AnObjectWithAnUndefinedMemberLeavesItOut) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = plainMovie();
    ScaleformValue info;
    movie->createObject(info);
    // The object itself accepts an undefined member. It is left out when the object is set on the
    // movie, so only "n" is read back.
    ASSERT_TRUE(info.setMember("none", ScaleformValue()));
    ASSERT_TRUE(info.setMember("n", ScaleformValue::ofInteger(5)));
    ASSERT_TRUE(movie->setValue("root.info", info));
    EXPECT_EQ(movie->getValue("root.info").member_names, std::vector<std::string>{"n"});
    EXPECT_FALSE(movie->setValue("", info)) << "an empty path";
}

TEST(MovieInstanceRelease, TheInstancesPlayerMovieGoesWithIt) {
    for (const bool withService : {true, false}) {
        // Without the service the pointer is empty, and the instance has to release its player
        // movie with no module to help.
        std::unique_ptr<ScaleformModule> module(withService ? new ScaleformModule() : nullptr);
        // The count covers the whole program, so the test compares with the number at its start
        // and not with zero.
        const size_t before = swf::MovieState::getLiveCount();
        {
            ref_ptr<ScaleformMovieInstance> movie = plainMovie();
            ref_ptr<ScaleformMovieInstance> second = plainMovie();
            EXPECT_EQ(swf::MovieState::getLiveCount(), before + 2);
            if (module) {
                module->playMovie(second, 0, ScaleformModule::STAGE_HUD);
                second = nullptr;
                // The test has let go of second, but the module's list still holds it. The count
                // can only drop after removeMovies.
                EXPECT_EQ(swf::MovieState::getLiveCount(), before + 2) << "a listed movie lives on in the list";
                module->removeMovies(0);
            } else {
                second = nullptr;
            }
            // One movie is left in both runs, the one held by the inner scope; it goes at the
            // closing brace.
            EXPECT_EQ(swf::MovieState::getLiveCount(), before + 1) << (withService ? "with" : "without") << " service";
        }
        EXPECT_EQ(swf::MovieState::getLiveCount(), before) << (withService ? "with" : "without") << " the service";
    }
}

TEST(MovieInstanceRelease, ADefinitionDroppedOffTheMainThreadIsReleasedByItAfterTheLoop) {
    // Held by pointer so that the module can be destroyed before the test ends, as the last part
    // needs.
    auto module = std::make_unique<ScaleformModule>();
    const size_t before = swf::MovieFile::getLiveCount();
    ref_ptr<ScaleformMovieInstance> movie = plainMovie();
    ASSERT_EQ(swf::MovieFile::getLiveCount(), before + 1);
    // The instance holds the last reference on its definition; it dies on another thread.
    std::thread([&movie] { movie = nullptr; }).join();
    EXPECT_EQ(swf::MovieFile::getLiveCount(), before + 1) << "handed to the main thread, not released there";
    // FinishUpdate alone is enough to release what was handed over; no BeginUpdate is needed
    // before it here.
    module->FinishUpdate(false);
    EXPECT_EQ(swf::MovieFile::getLiveCount(), before) << "released once the main thread has waited for the loop";

    ref_ptr<ScaleformMovieInstance> onMain = plainMovie();
    onMain = nullptr;
    EXPECT_EQ(swf::MovieFile::getLiveCount(), before) << "on the main thread at once";
    ref_ptr<ScaleformMovieInstance> handedAtTheEnd = plainMovie();
    std::thread([&handedAtTheEnd] { handedAtTheEnd = nullptr; }).join();
    EXPECT_EQ(swf::MovieFile::getLiveCount(), before + 1);
    // No FinishUpdate runs this time, so the module's own destruction has to release the
    // definition still waiting.
    module.reset();
    EXPECT_EQ(swf::MovieFile::getLiveCount(), before) << "nor is one lost when the service goes first";
}
