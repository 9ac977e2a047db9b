// The profile and achievement facades: neutral answers without an implementation, every call forwarded with its
// arguments with one, and this machine's profile keeping named blocks inside its folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "EngineCore/events/GameProfileAccess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Records each call and answers true, or a set text.
class RecordingProfile : public GameProfileAccessInterface {
public:
    // Each bool override returns what note returns, which is true, so a false seen by a test
    // cannot have come from here.
    bool signIn() override { return note("signIn"); }
    bool isSignedIn() override { return note("isSignedIn"); }
    bool isSignInPending() override { return note("isSignInPending"); }
    std::string getSignedInUser() override {
        note("getSignedInUser");
        return "ann";
    }
    bool signOut() override { return note("signOut"); }
    bool writeData(const std::string& name, const void* data, uint32_t size) override {
        // The text is built from pointer and size, so it holds exactly size bytes: "abc" with size
        // 2 is recorded as "writeData save ab".
        return note("writeData " + name + " " + std::string(static_cast<const char*>(data), size));
    }
    bool readData(const std::string& name, std::string& out) override {
        // Overwrites the caller's string, which lets a test see that the facade passes the
        // reference through and not a copy.
        out = "read";
        return note("readData " + name);
    }
    AchievementList getAchievmentList() override {
        note("getAchievmentList");
        return {{3, {true, "three"}}};
    }
    bool earnArchievement(uint32_t id) override { return note("earnArchievement " + std::to_string(id)); }
    // Appends the call and returns true, so an override can record and answer in one expression.
    bool note(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    std::vector<std::string> calls;
};

// These methods return nothing, so the recorded calls are the only evidence that they were
// reached.
class RecordingSentient : public SentientAccessInterface {
public:
    void initialize() override { calls.push_back("initialize"); }
    void achievementUnlocked(uint32_t a, uint32_t b) override {
        calls.push_back("unlocked " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> calls;
};

class GameProfileAccessTest : public ::testing::Test {
protected:
    // The facades keep the installed pointer between tests, and the tests install the address of a
    // local object. Clearing both pointers keeps the next test from calling into a destroyed
    // object and gives it the empty state it may assert.
    void TearDown() override {
        GameProfileAccess::setImplementation(nullptr);
        SentientAccess::setImplementation(nullptr);
    }
};

TEST_F(GameProfileAccessTest, WithoutAnImplementationEveryCallIsNeutral) {
    ASSERT_EQ(GameProfileAccess::getImplementation(), nullptr);
    EXPECT_FALSE(GameProfileAccess::signIn());
    EXPECT_FALSE(GameProfileAccess::isSignedIn());
    EXPECT_FALSE(GameProfileAccess::isSignInPending());
    EXPECT_EQ(GameProfileAccess::getSignedInUser(), "");
    EXPECT_FALSE(GameProfileAccess::signOut());
    EXPECT_FALSE(GameProfileAccess::writeData("save", "x", 1));
    // A preset value makes a write to the output visible even though the call fails.
    std::string out = "untouched";
    EXPECT_FALSE(GameProfileAccess::readData("save", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(GameProfileAccess::getAchievmentList().empty());
    EXPECT_FALSE(GameProfileAccess::earnArchievement(4));
    EXPECT_EQ(SentientAccess::getImplementation(), nullptr);
    // There is no result to check here; the test passes if both calls return with no
    // implementation installed.
    SentientAccess::initialize();
    SentientAccess::achievementUnlocked(1, 2);
}

TEST_F(GameProfileAccessTest, EachCallReachesTheInstalledImplementationWithItsArguments) {
    RecordingProfile profile;
    RecordingSentient sentient;
    GameProfileAccess::setImplementation(&profile);
    SentientAccess::setImplementation(&sentient);
    EXPECT_EQ(GameProfileAccess::getImplementation(), &profile);
    EXPECT_TRUE(GameProfileAccess::signIn());
    EXPECT_TRUE(GameProfileAccess::isSignedIn());
    EXPECT_TRUE(GameProfileAccess::isSignInPending());
    EXPECT_EQ(GameProfileAccess::getSignedInUser(), "ann");
    EXPECT_TRUE(GameProfileAccess::signOut());
    // The size is deliberately shorter than the text, so the recorded "ab" proves that the size
    // argument was forwarded.
    EXPECT_TRUE(GameProfileAccess::writeData("save", "abc", 2));
    std::string out;
    EXPECT_TRUE(GameProfileAccess::readData("save", out));
    EXPECT_EQ(out, "read");
    EXPECT_EQ(GameProfileAccess::getAchievmentList().size(), 1u);
    EXPECT_TRUE(GameProfileAccess::earnArchievement(7));
    // Comparing the whole list makes a missing, repeated or reordered call fail, not just a wrong
    // argument.
    EXPECT_EQ(profile.calls, (std::vector<std::string>{"signIn", "isSignedIn", "isSignInPending", "getSignedInUser",
                                                       "signOut", "writeData save ab", "readData save",
                                                       "getAchievmentList", "earnArchievement 7"}));
    SentientAccess::initialize();
    SentientAccess::achievementUnlocked(5, 9);
    EXPECT_EQ(sentient.calls, (std::vector<std::string>{"initialize", "unlocked 5 9"}));
}

// Maps the user data prefix to a temporary folder, so the profile's files can be inspected
// directly on disk.
class LocalGameProfileTest : public GameProfileAccessTest {
protected:
    void SetUp() override {
        // The engine instance has to exist before a mapping can be added to it.
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_USERDATA_PREFIX, folder_.path() + "/userdata/", plain, 0));
        // Only the mapped root is made here; the "profile" folder below it appears when the
        // profile writes its first block.
        std::filesystem::create_directories(folder_.root() / "userdata");
    }
    void TearDown() override {
        // The implementation pointers are dropped before the engine goes away. The folder is a
        // member, so it outlives both steps.
        GameProfileAccessTest::TearDown();
        IOEngine::deleteInstance();
    }
    TempFolder folder_{"local_profile"};
    LogCapture log_;
};

TEST_F(LocalGameProfileTest, BlocksAreKeptInTheProfileFolderUnderPlainNamesOnly) {
    LocalGameProfile profile("ann");
    GameProfileAccess::setImplementation(&profile);
    EXPECT_FALSE(GameProfileAccess::writeData("save", "abc", 3)) << "not before signing in";
    ASSERT_TRUE(GameProfileAccess::signIn());
    EXPECT_EQ(GameProfileAccess::getSignedInUser(), "ann");
    // The five bytes are a, b, c, a zero and d. A write that stopped at the zero would store only
    // three.
    ASSERT_TRUE(GameProfileAccess::writeData("career.bin", "abc\0d", 5));
    // The explicit length is needed here too, since a string made from the literal alone would end
    // at the zero.
    EXPECT_EQ(folder_.read("userdata/profile/career.bin"), std::string("abc\0d", 5));
    std::string out;
    ASSERT_TRUE(GameProfileAccess::readData("career.bin", out));
    EXPECT_EQ(out, std::string("abc\0d", 5));
    // One name for each refused form: a parent step, a separator, a leading dot, an empty name, a
    // backslash and a space.
    for (const char* name : {"../escape", "a/b", ".hidden", "", "back\\slash", "name with space"}) {
        EXPECT_FALSE(GameProfileAccess::writeData(name, "x", 1)) << name;
        // Reset on every pass, so each refused read is checked on its own for leaving the output
        // alone.
        out = "kept";
        EXPECT_FALSE(GameProfileAccess::readData(name, out)) << name;
        EXPECT_EQ(out, "kept") << name;
    }
    // The letter itself is acceptable in a name, so it is the length of 65 that gets this one
    // refused.
    EXPECT_FALSE(GameProfileAccess::writeData(std::string(65, 'a'), "x", 1));
    // From the profile folder, "../escape" would have landed here, one level up.
    EXPECT_FALSE(folder_.exists("userdata/escape"));
    EXPECT_EQ(folder_.names("userdata/profile"), std::vector<std::string>{"career.bin"});
    out = "kept";
    EXPECT_FALSE(GameProfileAccess::readData("missing", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(GameProfileAccess::signOut());
    EXPECT_EQ(GameProfileAccess::getSignedInUser(), "");
}

// Calls the profile directly, without the facade, because descriptions are set on the concrete
// class.
TEST_F(LocalGameProfileTest, AnAchievementIsEarnedOnceAndLogged) {
    LocalGameProfile profile("ann");
    profile.describeAchievement(2, "first lap");
    profile.describeAchievement(5, "wreck");
    ASSERT_TRUE(profile.signIn());
    EXPECT_TRUE(profile.earnArchievement(2));
    EXPECT_FALSE(profile.earnArchievement(2)) << "once";
    // Id 9 was never described, yet it can be earned; the list below then shows the id itself,
    // "9", as its text.
    EXPECT_TRUE(profile.earnArchievement(9));
    // Two attempts were made on id 2, but only the successful one writes a log line.
    EXPECT_EQ(log_.count("achievement 2 first lap earned by ann"), 1u);
    const AchievementList list = profile.getAchievmentList();
    // Two described entries plus the undescribed 9 make three, listed by rising id whether earned
    // or not.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (std::pair<uint32_t, std::pair<bool, std::string>>{2, {true, "first lap"}}));
    EXPECT_EQ(list[1], (std::pair<uint32_t, std::pair<bool, std::string>>{5, {false, "wreck"}}));
    EXPECT_EQ(list[2], (std::pair<uint32_t, std::pair<bool, std::string>>{9, {true, "9"}}));
}

}  // namespace
