// The car setup's choice of a driver's car file, which needs no engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "Audio/SplitScreenSoundManager.h"
#include "FileIO/Settings.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "TestSupport/LogCapture.h"

namespace {

// A class block with so many types, each naming "c<class>t<type>team<team>.vehicle" for two teams.
std::string carClass(int index, int types) {
    // carClass(1, 2) writes CarClass[1] with CarType[0] and CarType[1], and its second type names
    // cars/c1t1team0.vehicle for team 0. Because each path spells out its own indices, a wrong
    // choice shows in the failure text.
    std::string s = "CarClass[" + std::to_string(index) + "]\n{\n";
    for (int t = 0; t < types; ++t) {
        s += "CarType[" + std::to_string(t) + "]\n{\n";
        // Two teams only, so team 2 in the table below is past the end of the list.
        for (int team = 0; team < 2; ++team)
            s += "team[" + std::to_string(team) + "]=\"cars/c" + std::to_string(index) + "t" + std::to_string(t) +
                 "team" + std::to_string(team) + ".vehicle\"\n";
        s += "}\n";
    }
    return s + "}\n";
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A text
// that does not parse is reported with its content, and the test goes on with whatever was loaded.
Settings settingsOf(const std::string& text) {
    Settings s;
    EXPECT_TRUE(s.loadFromString(text)) << text;
    return s;
}

// The default field of -1 is the value the table uses for rows that ask for nothing special
// through reserved_short.
GamePlayerDescription kestruneVehiclePlayerCarSetupDescribe(int vehicleType, uint16_t team, int16_t field = -1) {
    GamePlayerDescription d;
    d.vehicle_type = vehicleType;
    d.team_id = team;
    d.reserved_short = field;
    return d;
}

TEST(KestruneVehiclePlayerCarSetup, TheLastDigitPicksTheClassAndTheTensTheTypeWithTheirFallbacks) {
    struct Case {
        const char* what;
        std::string setup;
        int vehicleType;
        uint16_t team;
        int16_t field;
        bool alternative;
        uint32_t cls;
        int32_t type;
        std::string path;
    };
    // The setups differ in the limits they put on the digits. For 57, the 7 is past both classes
    // of two and shortTwo and falls back to class 0. Type 5 then exists among the six types of
    // two, but not among the three of shortTwo, where type 0 replaces it.
    const std::string three = carClass(0, 2) + carClass(1, 2) + carClass(2, 4);
    const std::string two = carClass(0, 6) + carClass(1, 2);
    const std::string shortTwo = carClass(0, 3) + carClass(1, 2);
    // Class 3 has five types here, so 13 can move from type 1 to type 4. The rows with three +
    // carClass(3, 4) keep type 1, since type 4 does not exist there.
    const std::string fiveTypes = carClass(0, 5) + carClass(1, 2) + carClass(2, 2) + carClass(3, 5);
    const char* fallback = KestruneVehiclePlayer::kDefaultVehicleFile;
    const Case cases[] = {
        // 13 with three classes: 3 is not below 3, so class 0, where type 1 is the second type.
        {"13, three classes", three, 13, 0, -1, false, 0, 1, "cars/c0t1team0.vehicle"},
        {"57, six types in class 0", two, 57, 1, -1, false, 0, 5, "cars/c0t5team1.vehicle"},
        {"57, three types in class 0", shortTwo, 57, 1, -1, false, 0, 0, "cars/c0t0team1.vehicle"},
        {"21, class 1 type 2 missing", two, 21, 0, -1, false, 1, 0, "cars/c1t0team0.vehicle"},
        {"team past the list", two, 1, 2, -1, false, 1, 0, fallback},
        {"no classes", "", 42, 0, -1, false, 2, 0, fallback},
        // The fifth type stands in for the second only where there is a fifth.
        {"13, field 5, five types", fiveTypes, 13, 0, 5, false, 3, 4, "cars/c3t4team0.vehicle"},
        {"13, alternative key, five types", fiveTypes, 13, 1, -1, true, 3, 4, "cars/c3t4team1.vehicle"},
        {"13, field 5, four types", three + carClass(3, 4), 13, 0, 5, false, 3, 1, "cars/c3t1team0.vehicle"},
        {"13, alternative key, four types", three + carClass(3, 4), 13, 0, -1, true, 3, 1, "cars/c3t1team0.vehicle"},
        {"23, field 5 asks only for the second", fiveTypes, 23, 0, 5, false, 3, 2, "cars/c3t2team0.vehicle"},
    };
    for (const Case& c : cases) {
        const Settings config = settingsOf(c.alternative ? "use_alienware=true\n" : "");
        const KestruneVehiclePlayer::CarChoice choice = KestruneVehiclePlayer::chooseCarFile(
            settingsOf(c.setup), config, kestruneVehiclePlayerCarSetupDescribe(c.vehicleType, c.team, c.field));
        // The indices are checked apart from the path because they can survive a fallback: with
        // team 2 the choice is still class 1 and type 0, and only the path becomes the default
        // file.
        EXPECT_EQ(choice.class_index, c.cls) << c.what;
        EXPECT_EQ(choice.type_index, c.type) << c.what;
        EXPECT_EQ(choice.path, c.path) << c.what;
    }
}

TEST(KestruneVehiclePlayerCarSetup, OnlyCarNamesInsideTheMediaStoragePass) {
    struct Case {
        const char* name;
        bool passes;
    };
    // The third name starts inside the storage, but its two steps up outnumber the one folder it
    // enters, so looking only at the beginning would let it through. Even the media:/ prefix is
    // refused: a name has to be relative.
    const Case cases[] = {
        {"vehicle_config/gunner/VehicleConfig.vehicle", true},
        {"../outside.vehicle", false},
        {"vehicle/../../outside.vehicle", false},
        {"/etc/passwd", false},
        {"media:/vehicle/plain.vehicle", false},
        {"C:/cars/plain.vehicle", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The setup holds a single car, at class 0, type 0 and team 0, so the description of type
        // 0 and team 0 below must select exactly the name under test.
        const Settings setup =
            settingsOf(std::string("CarClass[0]\n{\nCarType[0]\n{\nteam[0]=\"") + c.name + "\"\n}\n}\n");
        // Declared inside the loop, so each name is checked against a capture of its own and not
        // against a warning logged for an earlier one.
        LogCapture log;
        const KestruneVehiclePlayer::CarChoice choice =
            KestruneVehiclePlayer::chooseCarFile(setup, Settings(), kestruneVehiclePlayerCarSetupDescribe(0, 0));
        EXPECT_EQ(choice.path, c.passes ? std::string(c.name) : std::string(KestruneVehiclePlayer::kDefaultVehicleFile))
            << c.name;
        // The warning and the default file go together: a refused name has to produce both, and an
        // accepted one neither.
        EXPECT_EQ(log.has({"not a name inside the media storage"}), !c.passes) << c.name;
    }
}

namespace {
// A movie of nothing but its header, as a HUD on show has.
ref_ptr<ScaleformMovieInstance> kestruneVehiclePlayerCarSetupEmptyMovie() {
    return (new ScaleformMovieBase(swf::MovieFile()))->createInstance();
}
}  // namespace

TEST(VehiclePlayerHUD, MessagesAreRecordedWithTheirArgumentsAndTheLastLapAsksForItsVoiceOver) {
    ref_ptr<VehiclePlayerHUD> hud(new VehiclePlayerHUD(1, kestruneVehiclePlayerCarSetupEmptyMovie()));
    sound::SplitScreenSoundManager sounds;
    // Recording is switched on before the HUD makes its calls, as the request of the last lap is
    // read back from this record.
    sounds.getRequestRecord().setRecording(true);
    hud->setSoundManager(&sounds);
    hud->hudSendPlayerKilledSelf("Ana", 3, true, 2);
    hud->hudSendLastLap();
    hud->hudAlert("Affirmative!");
    hud->hudShowPlayerCommunication(true, 2);
    // One invoke for each of the four calls above. It is fatal because the next line indexes the
    // first entry.
    ASSERT_EQ(hud->getSentInvokes().size(), 4u);
    const VehiclePlayerHUD::SentInvoke& kill = hud->getSentInvokes()[0];
    EXPECT_EQ(kill.method_, "root.send_message.player_killed_self");
    // Arguments are recorded as text, and a boolean's form depends on the message: true is "1"
    // here but "true" for root.showPlayerCommunication below.
    EXPECT_EQ(kill.args_, (std::vector<std::string>{"Ana", "3", "1", "2"}));
    EXPECT_EQ(hud->getVoiceOvers(), std::vector<std::string>{"vo_last_lap"});
    // Priority 2; neither a new instance nor a restart; dropped while a line of that priority plays.
    const std::vector<sound::SoundRequest> requests = sounds.getRequestRecord().get();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].call, "startVoiceOver");
    EXPECT_EQ(requests[0].name, "vo_last_lap");
    EXPECT_EQ(requests[0].args, "2 0 0 1 0 0 0");
    EXPECT_EQ(hud->last("root.alert")->args_, std::vector<std::string>{"Affirmative!"});
    EXPECT_EQ(hud->last("root.showPlayerCommunication")->args_, (std::vector<std::string>{"true", "2"}));
    EXPECT_EQ(hud->count("root.send_message.last_lap"), 1u);
    EXPECT_EQ(hud->getViewport(), 1);
    // The manager was declared after the HUD and is therefore destroyed first. Detaching it keeps
    // the HUD from holding a pointer to a dead object during its own destruction.
    hud->setSoundManager(nullptr);
}

// The clock prints hundredths, so they are the race time's own rather than tenths padded with a 0.
TEST(VehiclePlayerHUD, TheRaceClockShowsTheHundredthsOfTheRaceTime) {
    // The format is minutes, seconds and hundredths: 65.75 is 1 minute, 5 seconds and 75
    // hundredths. 0.0625 is 6.25 hundredths and shows as 06, and a negative time shows as zero.
    // The fractions are sums of powers of two, so the doubles hold them exactly and no rounding
    // error can shift a digit.
    const std::pair<double, const char*> cases[] = {
        {12.25, "00:12:25"}, {0.0625, "00:00:06"}, {65.75, "01:05:75"}, {-0.5, "00:00:00"}, {0.0, "00:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(VehiclePlayerHUD::clockText(c.first), c.second) << c.first;
}

// The computer's drivers have HUDs without a movie, and share the player's
// sound manager: their last laps must not be announced to the player.
TEST(VehiclePlayerHUD, AHudWithoutAMovieOrHiddenSaysNoLastLap) {
    sound::SplitScreenSoundManager sounds;
    sounds.getRequestRecord().setRecording(true);
    ref_ptr<VehiclePlayerHUD> computers(new VehiclePlayerHUD(0));
    ref_ptr<VehiclePlayerHUD> hidden(new VehiclePlayerHUD(1, kestruneVehiclePlayerCarSetupEmptyMovie()));
    // This HUD does have a movie, so being hidden is the only reason left for its silence.
    hidden->setVisible(false);
    for (VehiclePlayerHUD* hud : {computers.get(), hidden.get()}) {
        hud->setSoundManager(&sounds);
        hud->hudSendLastLap();
        EXPECT_TRUE(hud->getVoiceOvers().empty()) << hud->getViewport();
        hud->setSoundManager(nullptr);
    }
    // The loop looked at each HUD's own list. This looks at the manager they share, so a request
    // that bypassed those lists would still be found.
    EXPECT_TRUE(sounds.getRequestRecord().get().empty());
}

}  // namespace

namespace {

TEST(KestruneVehiclePlayerCarSetup, TheShippedSetupGivesEachTeamItsCarInBothClasses) {
    Settings setup;
    // A file that cannot be opened gives an empty text here rather than an exception.
    ASSERT_TRUE(setup.loadFromString([] {
        std::ifstream file(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/gameplay/CarSetup.config");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }()));
    struct Case {
        int vehicleType;
        uint16_t team;
        const char* path;
    };
    // Only the last digit matters for these types, as their tens are 0. Type 2 asks for a class
    // past the two in the title and falls back to class 0, which is why it expects the same car as
    // type 0.
    const Case cases[] = {{0, 0, "vehicle_config/sandbox/VehicleConfig.vehicle"},
                          {0, 1, "vehicle_config/gunner/VehicleConfig.vehicle"},
                          {1, 0, "vehicle_config/sandbox/DestructibleCar.vehicle"},
                          {1, 1, "vehicle_config/gunner/VehicleConfig.vehicle"},
                          {2, 0, "vehicle_config/sandbox/VehicleConfig.vehicle"}};
    for (const Case& c : cases) {
        const KestruneVehiclePlayer::CarChoice choice = KestruneVehiclePlayer::chooseCarFile(
            setup, Settings(), kestruneVehiclePlayerCarSetupDescribe(c.vehicleType, c.team));
        EXPECT_EQ(choice.path, c.path) << c.vehicleType << " " << c.team;
        // A matching name is not enough: the file also has to exist below the media folder, so
        // moving or renaming a car without updating the setup fails here.
        EXPECT_TRUE(std::filesystem::exists(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/" + choice.path));
    }
}

}  // namespace
