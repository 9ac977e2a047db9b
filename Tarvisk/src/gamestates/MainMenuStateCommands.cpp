// The main menu's console commands: progress cheats, lobby and save utilities,
// and reading and writing variables of the game configuration. All of them are
// admin commands: the console runs them only in admin mode.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "FileIO/Settings.h"
#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Network/KestruneNetwork.h"
#include "EngineCore/Delegate.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {
const RGBA_float kReplyColour(0.0f, 1.0f, 0.0f, 1.0f);
constexpr const char* kSetUsage = " set like: float my_var 123";

// The buffer is ample for "%f": the largest float has 39 digits before the point, so sign, point
// and six decimals bring it to 47 characters. 1.5 gives "1.500000".
std::string floatToString(float value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

// The leading decimal number of the text, 0 when there is none.
long leadingInteger(const char* text) { return std::strtol(text, nullptr, 10); }
// The classic locale makes the dot the decimal point whatever locale the program runs under, so
// "2.5" reads as 2.5 everywhere. Text that doesn't start with a number, or a number too large for
// a double, fails the extraction and gives 0.
double leadingNumber(const char* text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    return in >> value ? value : 0.0;
}

// Null and the empty string count as no argument. A string of blanks does not, so leadingInteger
// would read it as 0.
bool missing(const char* arguments) { return !arguments || !*arguments; }

// The caller lists the components in the order to print, because the point types share no common
// way to walk through them here; the point itself goes unused. The components 1 and 2.5 come out
// as " [ 1 | 2.5 ] ".
template <class P>
std::string writePoint(const P& p, std::initializer_list<float> components) {
    (void)p;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << " [ ";
    bool first = true;
    for (float c : components) {
        if (!first) out << " | ";
        out << c;
        first = false;
    }
    out << " ] ";
    return out.str();
}

// Points at the settings object itself and not at a copy, so what cmdSet writes is what a later
// cmdGet reads. Null while there is no KestruneSettings instance; the commands that use it then
// end without a reply.
Settings* editableGameConfig() {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? &settings->getGameConfig() : nullptr;
}

// Cuts a multi-line text so that each line can go to the console as a reply of its own. Empty
// lines inside the text are kept, but a final line break adds none: "a\nb\n" gives "a" and "b",
// and an empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
}  // namespace

// Without a console the text is dropped, so handlers can call this unconditionally.
void MainMenuState::reply(const std::string& text) {
    if (TextConsole* console = TextConsole::getInstance()) console->writeLine(text, kReplyColour, false, false);
}

// The HUD pointer may be null, in which case just the log line is written. The local description
// must exist, as its name is read either way.
void MainMenuState::refreshPlayerData() {
    if (menu_hud_) menu_hud_->updatePlayerData(local_description_);
    LOG_INFO(Log::GAMEPLAY, "MainMenuState: player data of " + local_description_->player_name + " shown");
}

// The flag is set after the console has been found, so a call made too early registers nothing and
// a later one can still succeed. Once set, it keeps a repeated call from linking the commands a
// second time.
void MainMenuState::registerConsoleCommands() {
    TextConsole* console = TextConsole::getInstance();
    if (!console || commands_registered_) return;
    commands_registered_ = true;
    struct Command {
        const char* name;
        const char* help;
        void (MainMenuState::*handler)(const char*, const char*);
    };
    // Every handler has the same two-string signature, which lets one table and one loop bind them
    // all to this state. A new command needs a row here and a handler of that shape; the handlers
    // here ignore the second string.
    const Command commands[] = {
        {"setPlayerXP", "[arg xp] set the given XP to your player", &MainMenuState::cmdSetPlayerXP},
        {"setPlayerLevel", "[arg level] set the given Level to your player", &MainMenuState::cmdSetPlayerLevel},
        {"setPlayerBrennic", "[arg cal] set the given brennic to your player", &MainMenuState::cmdSetPlayerBrennic},
        {"setPlayerCredits", "[arg cal] set the given credits to your player", &MainMenuState::cmdSetPlayerCredits},
        {"setPlayerRich", "set a very high amount of credits, level, xp and and brennic to your player",
         &MainMenuState::cmdSetPlayerRich},
        {"setLobbyLevel", "[arg level id] set the gamelevel in the lobby that is currently joined",
         &MainMenuState::cmdSetLobbyLevel},
        {"savePlayerDescription", "save the player description to steam", &MainMenuState::cmdSavePlayerDescription},
        {"resetPlayerDescription", "reset most of the player description of the current player",
         &MainMenuState::cmdResetPlayerDescription},
        {"printSteamID", "print the steam id of the current user", &MainMenuState::cmdPrintSteamID},
        {"printGameSettings", "print the current game settings", &MainMenuState::cmdPrintGameSettings},
        {"set", "[type var_name value] changes or inserts a variable in the current game settings",
         &MainMenuState::cmdSet},
        {"get", "[var] prints a variable from the current game settings", &MainMenuState::cmdGet},
    };
    for (const Command& c : commands) console->linkCommandToAction(c.name, "", c.help, Delegate(this, c.handler), true);
}

// Shared by the XP, level, brennic and credits commands: `field` refers straight into the local
// description, so it must be written before the refresh shows it. "1500" sets the field to 1500
// and replies with `done` followed by 1500. A missing argument leaves the field as it was and
// returns false; text without a leading number sets it to 0.
bool MainMenuState::setScoreFromArgument(const char* arguments, uint32_t& field, const char* missingText,
                                         const char* done) {
    if (missing(arguments)) {
        reply(missingText);
        return false;
    }
    field = static_cast<uint32_t>(leadingInteger(arguments));
    refreshPlayerData();
    reply(done + std::to_string(field));
    return true;
}

void MainMenuState::cmdSetPlayerXP(const char* arguments, const char*) {
    setScoreFromArgument(arguments, local_description_->score_xp, "xp amount missing from arguments", "set xp to ");
}

void MainMenuState::cmdSetPlayerLevel(const char* arguments, const char*) {
    setScoreFromArgument(arguments, local_description_->score_rank, "level amount missing from arguments",
                         "set player level to ");
}

void MainMenuState::cmdSetPlayerBrennic(const char* arguments, const char*) {
    setScoreFromArgument(arguments, local_description_->score_tier, "brennic amount missing from arguments",
                         "set brennic to ");
}

void MainMenuState::cmdSetPlayerCredits(const char* arguments, const char*) {
    setScoreFromArgument(arguments, local_description_->score_credits, "credit amount missing from arguments",
                         "set credits to ");
}

// All four values are written before the single refresh, so the menu is handed the complete set at
// once. Like the other progress commands it changes the description in memory;
// cmdSavePlayerDescription is the command that passes it on for saving.
void MainMenuState::cmdSetPlayerRich(const char*, const char*) {
    local_description_->score_credits = 1000000;
    local_description_->score_tier = 3;
    local_description_->score_rank = 20;
    local_description_->score_xp = 1000000;
    refreshPlayerData();
    reply("set player rich");
}

void MainMenuState::cmdSetLobbyLevel(const char* arguments, const char*) {
    KestruneNetwork* network = KestruneNetwork::getInstance();
    // A lobby id of 0 means that no lobby is joined. The network pointer is tested first because
    // the lobby data is read through it.
    if (!network || network->getJoinedLobbyData().lobby_id_ == 0) {
        reply("unable to set level, no lobby joined");
        return;
    }
    // A missing argument becomes -1, which the range check below refuses. Without that, it would
    // read as 0 and pass for the first level. The negative test must also come before the cast to
    // unsigned, which would turn -1 into a huge index.
    const long level = missing(arguments) ? -1 : leadingInteger(arguments);
    // A level outside the table would send every peer to a level that does not exist.
    if (level < 0 || !isLobbyLevelValid(unsigned(level), network->getJoinedLobbyData().laps_)) {
        reply("unable to set level, please provide a valid argument");
        return;
    }
    network->setLevelOfJoinedLobby(uint32_t(level));
    reply("set lobby level to " + std::to_string(level));
}

void MainMenuState::cmdSavePlayerDescription(const char*, const char*) {
    reply(KestrunePlayerManager::savePlayerDescription(*local_description_) ? "player description saved"
                                                                            : "unable to save player description");
}

void MainMenuState::cmdResetPlayerDescription(const char*, const char*) {
    // The progress is reset first, then the class and the controller are set explicitly, so the
    // player ends as a human driver whatever the reset leaves in those two fields.
    local_description_->resetProgress();
    local_description_->player_class = GamePlayerDescription::PC_DRIVER;
    local_description_->controller_type = GamePlayerDescription::CT_HUMAN;
    refreshPlayerData();
    reply("player description reset");
}

void MainMenuState::cmdPrintSteamID(const char*, const char*) {
    reply("SteamID: " + std::to_string(local_description_->player_id.guid_));
}

void MainMenuState::cmdPrintGameSettings(const char*, const char*) {
    Settings* config = editableGameConfig();
    if (!config) return;
    for (const std::string& line : splitLines(config->toString())) reply(line);
}

// Splits the text at its first two spaces and leaves the rest whole as the value. For "float
// my_var 123" the spaces are at 5 and 12, giving "float", "my_var" and "123"; "string title Big
// Race" stores "Big Race". Type names must match exactly, in lower case.
void MainMenuState::cmdSet(const char* arguments, const char*) {
    const std::string text = missing(arguments) ? std::string() : std::string(arguments);
    const size_t first = text.find(' ');
    // The search for the second space is skipped when there is no first one, since npos + 1 wraps
    // to 0 and would start again at the beginning. One test of `second` then covers both cases.
    const size_t second = first == std::string::npos ? std::string::npos : text.find(' ', first + 1);
    if (second == std::string::npos) {
        reply("variable name, type or value is missing from arguments");
        reply(kSetUsage);
        return;
    }
    const std::string type = text.substr(0, first);
    const std::string name = text.substr(first + 1, second - first - 1);
    const std::string value = text.substr(second + 1);
    Settings* config = editableGameConfig();
    if (!config) return;
    if (type == "float") {
        config->set(name, static_cast<float>(leadingNumber(value.c_str())));
    } else if (type == "double") {
        config->set(name, leadingNumber(value.c_str()));
    } else if (type == "int") {
        config->set(name, static_cast<int>(leadingInteger(value.c_str())));
    } else if (type == "string") {
        config->set(name, value);
    } else {
        reply("variable type not supported '" + type + "' supported types are float, double, int, string");
        reply(kSetUsage);
    }
}

// Asks the configuration for the name once per type and prints a line for each type that answers.
// The tests are independent, not a chain, so a name may give several lines, or none at all if no
// type matches. The whole argument is taken as the name, spaces included.
void MainMenuState::cmdGet(const char* arguments, const char*) {
    if (missing(arguments)) {
        reply("variable name is missing from arguments");
        return;
    }
    Settings* config = editableGameConfig();
    if (!config) return;
    const std::string name = arguments;
    bool b = false;
    int i = 0;
    float f = 0.0f;
    double d = 0.0;
    std::string s;
    std::vector<float> list;
    Point4D p4;
    Point3D p3;
    Point2D p2;
    Settings nested;
    if (config->get(name, b)) reply("bool " + name + " = " + (b ? "true" : "false"));
    if (config->get(name, i)) reply("int " + name + " = " + std::to_string(i));
    if (config->get(name, f)) reply("float " + name + " = " + floatToString(f));
    // The double goes through float for printing, so about seven digits hold: 123456789 shows as
    // 123456792.000000.
    if (config->get(name, d)) reply("double " + name + " = " + floatToString(static_cast<float>(d)));
    if (config->get(name, s)) reply("string " + name + " = " + s);
    // For a list the reply gives the number of elements, not their values.
    if (config->get(name, list)) reply("FloatContainer " + name + " = [" + std::to_string(list.size()) + "]");
    if (config->get(name, p4)) reply("Point4D " + name + " = " + writePoint(p4, {p4.x, p4.y, p4.z, p4.w}));
    if (config->get(name, p3)) reply("Point3D " + name + " = " + writePoint(p3, {p3.x, p3.y, p3.z}));
    if (config->get(name, p2)) reply("Point2D " + name + " = " + writePoint(p2, {p2.x, p2.y}));
    // A nested group is printed as a heading followed by its own text, line by line, as
    // cmdPrintGameSettings does for the whole configuration.
    if (config->get(name, nested)) {
        reply("Settings " + name + " =");
        for (const std::string& line : splitLines(nested.toString())) reply(line);
    }
}
