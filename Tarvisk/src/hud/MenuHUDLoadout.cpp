// The menu HUD's player data panel, career messages, car and weapon choice,
// purchases and the settings panel.
#include <map>

#include "Audio/SoundTools.h"
#include "Kernel/Log.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {

// Car ids run from 0 to 39. The same bound wraps the next and previous search and rejects a bad id
// from the movie.
constexpr int kCars = 40;

// The tens of an id pick the weapon family and the units its class counted from 0, so 21 is
// "Missile Class 2". Ids outside the table are possible, so look names up with find and check for
// the end.
const std::map<int32_t, const char*>& weaponNames() {
    static const std::map<int32_t, const char*> names = {
        {0, "Burst Class 1"},    {1, "Burst Class 2"},    {2, "Burst Class 3"},
        {10, "Sniper Class 1"},  {11, "Sniper Class 2"},  {12, "Sniper Class 3"},
        {20, "Missile Class 1"}, {21, "Missile Class 2"}, {22, "Missile Class 3"}};
    return names;
}

// Numbered like the weapons: 32 is "Matador Class 3". Only 12 of the 40 ids have a name, and
// showCareerUpdate passes over an offer for any other.
const std::map<int32_t, const char*>& carNames() {
    static const std::map<int32_t, const char*> names = {
        {0, "Kloss Class 1"},     {1, "Kloss Class 2"},    {2, "Kloss Class 3"},     {10, "XTT Class 1"},
        {11, "XTT Class 2"},      {12, "XTT Class 3"},     {20, "Marauder Class 1"}, {21, "Marauder Class 2"},
        {22, "Marauder Class 3"}, {30, "Matador Class 1"}, {31, "Matador Class 2"},  {32, "Matador Class 3"}};
    return names;
}

// The deployable counters the shop sells into (the description's stock order).
enum Stock : size_t {
    // These values index the description's deployables directly, so renumbering one would make a
    // purchase land in another counter.
    STOCK_SNIPER = 0,
    STOCK_SNIPER_SHOT = 1,
    STOCK_GATLING = 2,
    STOCK_BURST = 3,
    STOCK_ROCKET = 4,
    STOCK_MISSILE = 5,
    STOCK_ANGEL_FIRE = 6,
    STOCK_PLASMA_SHIELD = 7,
    // An owned ability rather than a count: non-zero once bought.
    STOCK_BARREL_ROLL = 8,
};

// The item is compared exactly, case included, with the text the movie sends. The amount is the
// number of units one purchase adds; the barrel roll does not use it, because its counter is set
// to 1.
struct PriceRow {
    const char* item;
    uint32_t price;
    Stock stock;
    uint32_t amount;
};

// The gatling is charged what it costs: selling it below its price would
// leave the credits negative.
const PriceRow kPrices[] = {
    {"gatling", 88, STOCK_GATLING, 3},
    {"sniper", 88, STOCK_SNIPER, 1},
    {"rocket", 88, STOCK_ROCKET, 2},
    {"btn_Angel_Fire", 50, STOCK_ANGEL_FIRE, 3},
    {"btn_Missile_3", 50, STOCK_MISSILE, 3},
    {"btn_Sniper_3", 50, STOCK_SNIPER_SHOT, 3},
    {"btn_Burst_3", 50, STOCK_BURST, 3},
    {"btn_Barrel_Roll", 50, STOCK_BARREL_ROLL, 1},
    {"btn_Plasma_Shield", 50, STOCK_PLASMA_SHIELD, 1},
};

}  // namespace

// --- player data and career messages

void MenuHUD::pushPlayerDataObject(bool withProgress) {
    // Rank and tier are stored counting from 0 and shown counting from 1, hence the + 1 on both.
    if (!canSend() || !player_desc_) return;
    const GamePlayerDescription& d = *player_desc_;
    MenuHUDMovie::Members members = {
        {"name", swf::Value::ofText(d.player_name)},
        {"rank", swf::Value::ofInteger(static_cast<int32_t>(d.score_rank + 1))},
        {"tier", swf::Value::ofInteger(static_cast<int32_t>(d.score_tier + 1))},
        {"xp", swf::Value::ofInteger(static_cast<int32_t>(d.score_xp))},
        {"money", swf::Value::ofInteger(static_cast<int32_t>(d.score_money))},
        {"credits", swf::Value::ofInteger(static_cast<int32_t>(d.score_credits))},
    };
    if (withProgress) {
        // The factor becomes a percentage cut down to a whole number: 0.375 gives 37.
        const float factor = links_->getXpFactorToNextLevel(static_cast<int32_t>(d.score_xp));
        members.push_back({"level_progress", swf::Value::ofInteger(static_cast<int32_t>(factor * 100.0f))});
    }
    record_->setObject("root1.player_data", members);
}

// The team and class are compared before the old description is replaced, and a difference
// restarts the slot change time. The purchase code passes in the object already held; it then
// compares equal to itself, so the time is left alone. For the same reason, a team or class edited
// in place is not noticed here.
void MenuHUD::updatePlayerData(ref_ptr<GamePlayerDescription> description) {
    if (!description) return;
    if (player_desc_) {
        if (player_desc_->team_id != description->team_id || player_desc_->player_class != description->player_class) {
            setSlotChangeTime(*description, links_->getCurrentTime());
        }
    } else {
        setSlotChangeTime(*description, links_->getCurrentTime());
    }
    // The menu now shares this object with the caller, and later car, weapon and purchase choices
    // are written straight into it.
    player_desc_ = description;
    pushPlayerDataObject(true);
    setNumber("root.checkbox_InvertControls_selected", player_desc_->y_inverted ? 1 : 0);
    // The three tables travel as objects beside the int 1.
    if (canSend()) {
        auto table = [](const char* a, swf::Value va, const char* b, swf::Value vb, const char* c, swf::Value vc) {
            return MenuHUDMovie::Members{{a, va}, {b, vb}, {c, vc}};
        };
        const swf::Value yes = swf::Value::ofFlag(true);
        // Each table is set under the name of the function that is invoked next, so it must be
        // written before that call is made.
        record_->setObject("root.setPlayerDeployableCount",
                           table("rocket", swf::Value::ofInteger(5), "sniper", swf::Value::ofInteger(6), "gatling",
                                 swf::Value::ofInteger(7)));
        invoke("root.setPlayerDeployableCount", {swf::Value::ofInteger(1)});
        record_->setObject("root.setDeployablePrice",
                           table("rocket", swf::Value::ofInteger(100), "sniper", swf::Value::ofInteger(110), "gatling",
                                 swf::Value::ofInteger(120)));
        invoke("root.setDeployablePrice", {swf::Value::ofInteger(1)});
        record_->setObject("root.setDeployableAvailability", table("gatling", yes, "sniper", yes, "rocket", yes));
        invoke("root.setDeployableAvailability", {swf::Value::ofInteger(1)});
    }
    // This comes last so that the slots are refreshed with the new description already in place.
    if (menu_state_ == LOBBY) updateLobbySlots();
}

// Leaves level_progress out of the object; showCareerUpdate hands the progress to the movie in its
// own call instead.
void MenuHUD::refreshPlayerData() { pushPlayerDataObject(false); }

// The description must already contain the race's gains, because the credits held before the race
// are worked out by subtracting the points gained. Messages are queued in the order weapons, cars,
// last level.
void MenuHUD::showCareerUpdate(const ref_ptr<LocalPlayerRaceResults>& results) {
    if (!player_desc_ || !results) return;
    refreshPlayerData();
    const GamePlayerDescription& d = *player_desc_;
    const float factor = links_->getXpFactorToNextLevel(static_cast<int32_t>(d.score_xp));
    invoke("root.showCareerUpdate",
           {swf::Value::ofInteger(results->new_class_), swf::Value::ofInteger(results->new_level_),
            swf::Value::ofInteger(static_cast<int32_t>(factor * 100.0f)), swf::Value::ofInteger(results->xp_gained_),
            swf::Value::ofInteger(results->points_gained_)});
    // Signed 64-bit values let the earlier balance go below zero instead of wrapping round when
    // the gain is larger than the credits.
    const int64_t credits = d.score_credits;
    const int64_t before = credits - results->points_gained_;
    // True only for a price that this race brought within reach, so older offers are not announced
    // again. With 120 credits after gaining 50, the balance before was 70: a price of 88 or 120
    // qualifies, while 70 could already be paid and does not.
    auto affordable = [&](uint32_t price) { return before < price && price <= credits; };
    for (const auto& [type, price] : tech_tree_->getWeaponOffers(player_desc_)) {
        if (!affordable(price)) continue;
        auto name = weaponNames().find(type);
        // A weapon the table does not name is announced without a name.
        const std::string shown = name == weaponNames().end() ? "" : name->second;
        message_queue_.emplace_back("Weapon available", "You have now enough money to buy the\n\n" + shown + "!");
    }
    // Unlike a weapon, a car without a name in the table is not announced at all.
    for (const auto& [type, price] : tech_tree_->getCarOffers(player_desc_)) {
        auto name = carNames().find(type);
        if (name == carNames().end() || !affordable(price)) continue;
        message_queue_.emplace_back("Car available",
                                    "You have now enough money to buy the\n\n" + std::string(name->second) + "!");
    }
    const int32_t highest = links_->getHighestLevel();
    // The last level is one above what getHighestLevel gives: if that is 49, the message appears
    // for a new level of 50 and names level 50. The test is for equality, so any other level
    // queues nothing.
    if (results->new_level_ == highest + 1) {
        message_queue_.emplace_back("Last Level reached",
                                    "You've reached level " + std::to_string(highest + 1) +
                                        ", the last level of Brennic" + std::to_string(d.score_tier + 1) +
                                        ". Have fun with all the additional cars and weapons and stay tuned for any "
                                        "further progression update!");
    }
}

// --- car choice

void MenuHUD::stepVehicle(GamePlayerDescription& description, int step) const {
    // Walks the ids in the given direction to the first car that is both owned and within the
    // chosen class. The fortieth try lands on the starting car again, so the search cannot miss
    // one or run on.
    int candidate = description.vehicle_type;
    // Every id is tried once; with none allowed the car stays as it is.
    for (int tried = 0; tried < kCars; ++tried) {
        // In C++ the remainder of a negative number is negative, so adding kCars and reducing
        // again brings it into range: from 0, a step of -1 gives -1, then 39. Going forward, 39
        // gives 40, then 0.
        candidate = ((candidate + step) % kCars + kCars) % kCars;
        // The shift reaches 39, so the ownership mask has to be wider than 32 bits.
        const bool owned = (description.holding_cars >> candidate) & 1u;
        // The units digit is the car's class, so a class index of 1 admits 10 and 11 but not 12. A
        // negative index turns into a huge unsigned number and admits every class.
        const bool allowed = static_cast<uint32_t>(candidate % 10) <= static_cast<uint32_t>(selected_class_index_);
        if (owned && allowed) {
            description.vehicle_type = candidate;
            return;
        }
    }
}

void MenuHUD::selectNextVehicle(GamePlayerDescription& description) const { stepVehicle(description, 1); }

void MenuHUD::selectPreviousVehicle(GamePlayerDescription& description) const { stepVehicle(description, -1); }

// The event and the movie call go out even when the search found no other car and the choice is
// unchanged.
void MenuHUD::onSelectVehicleNext(const std::string&, const Values&) {
    if (!player_desc_) return;
    selectNextVehicle(*player_desc_);
    raise(EVT_PLAYER_DATA_CHANGED);
    invoke("root.game_lobby.setVehicle",
           {swf::Value::ofInteger(player_desc_->team_id), swf::Value::ofInteger(player_desc_->vehicle_type)});
}

void MenuHUD::onSelectVehiclePrev(const std::string&, const Values&) {
    if (!player_desc_) return;
    selectPreviousVehicle(*player_desc_);
    raise(EVT_PLAYER_DATA_CHANGED);
    invoke("root.game_lobby.setVehicle",
           {swf::Value::ofInteger(player_desc_->team_id), swf::Value::ofInteger(player_desc_->vehicle_type)});
}

void MenuHUD::onPlayerVehicleSelection(const std::string& name, const Values& values) {
    int32_t car = 0;
    if (!menuargs::readInt(name, values, 0, car) || !player_desc_) return;
    // Owned or not, but a car that exists: the id indexes the car tables.
    if (car < 0 || car >= kCars) {
        LOG_WARNING(Log::SCALEFORM, "the menu movie chose car " + std::to_string(car) + ", which does not exist");
        return;
    }
    // Unlike the next and previous buttons, this sends no setVehicle call back to the movie.
    player_desc_->vehicle_type = car;
    raise(EVT_PLAYER_DATA_CHANGED);
}

// --- weapon choice

void MenuHUD::selectWeapon(int32_t slot, bool next) {
    // Points at the description's field for the slot, so one search serves all three weapon kinds.
    // With another slot number or no description it stays null, and only the event at the end is
    // raised.
    int32_t* held = nullptr;
    if (player_desc_) {
        if (slot == 0) held = &player_desc_->selected_sniper;
        if (slot == 1) held = &player_desc_->selected_burst;
        if (slot == 2) held = &player_desc_->selected_rocketlauncher;
    }
    if (held) {
        // The description and the ownership mask use unlockable types, while the class cycle runs
        // over weapon ids, so the code converts on the way in and again for each candidate.
        const WeaponID w0 = WeaponType::getWeaponIDFromUnlockableWeaponType(static_cast<unsigned>(*held));
        // The class cycles back to the held weapon at the latest; the bound
        // ends the search for a weapon outside every class.
        WeaponID w = w0;
        bool found = false;
        for (int steps = 0; steps < 16 && !found; ++steps) {
            w = next ? WeaponType::getNextWeaponIdInWeaponClass(w) : WeaponType::getPreviousWeaponIdInWeaponClass(w);
            const unsigned u = WeaponType::getUnlockableWeaponTypeForWeaponId(w);
            // Stops at the first owned weapon, or back at the start, which means no change. If a
            // class runs A, B, C and the player holds A and owns only A and C, next passes B and
            // stops at C. The test for u < 32 must come before the shift, which is undefined for a
            // 32-bit value at 32 or more.
            found = w == w0 || (u < 32 && ((player_desc_->holding_weapons >> u) & 1u));
        }
        // After 16 fruitless steps w is a weapon the player does not own; resetting it keeps that
        // weapon from being selected below.
        if (!found) w = w0;
        if (w != w0) {
            const unsigned u = WeaponType::getUnlockableWeaponTypeForWeaponId(w);
            *held = static_cast<int32_t>(u);
            invoke("root.game_lobby.setPlayerWeapon",
                   {swf::Value::ofInteger(slot), swf::Value::ofInteger(static_cast<int32_t>(u))});
        }
    }
    // Raised whether or not the weapon changed.
    raise(EVT_PLAYER_DATA_CHANGED);
}

void MenuHUD::onSelectWeaponNext(const std::string& name, const Values& values) {
    int32_t slot = 0;
    if (menuargs::readInt(name, values, 0, slot)) selectWeapon(slot, true);
}

void MenuHUD::onSelectWeaponPrev(const std::string& name, const Values& values) {
    int32_t slot = 0;
    if (menuargs::readInt(name, values, 0, slot)) selectWeapon(slot, false);
}

// --- purchases

void MenuHUD::onBuyButtonClick(const std::string& name, const Values& values) {
    std::string item;
    if (!menuargs::readText(name, values, 0, item)) return;
    // The sound answers the click, not the sale: it also plays for an unknown item or one the
    // player cannot afford.
    links_->playSound("buy");
    if (player_desc_) {
        GamePlayerDescription& d = *player_desc_;
        for (const PriceRow& row : kPrices) {
            if (item != row.item) continue;
            // The check comes before any change to the description, so a refused purchase leaves
            // it untouched and the subtraction below cannot go under zero. For a price of 88, 87
            // credits are refused and 88 leave 0.
            if (d.score_credits < row.price) break;
            if (row.stock == STOCK_BARREL_ROLL) {
                // A second barrel roll ends the search here, before the credits are charged.
                if (d.deployables[STOCK_BARREL_ROLL] != 0) break;
                if (canSend()) record_->setText("root.driver_loadout.btn_Barrel_Roll.selected", "true");
                d.deployables[STOCK_BARREL_ROLL] = 1;
                raise(EVT_READY_TOGGLED);
            } else {
                d.deployables[row.stock] += row.amount;
            }
            d.score_credits -= row.price;
            break;
        }
        // Runs after a refused purchase too. It passes the same object back in, which sends the
        // current credits to the panel without restarting the slot change time.
        updatePlayerData(player_desc_);
    }
    raise(EVT_PLAYER_DATA_CHANGED);
}

// --- settings panel

void MenuHUD::onSliderMoved(const std::string& name, const Values& values) {
    std::string slider;
    double value = 0.0;
    if (values.size() < 2 || !menuargs::readText(name, values, 0, slider) ||
        !menuargs::readNumber(name, values, 1, value)) {
        return;
    }
    const float v = static_cast<float>(value);
    // The lock covers both the volume change and its statistic. A return added before the unlock
    // would leave it held.
    sound::SoundTools::lock();
    if (slider == "slider_soundfx") {
        links_->setSFXVolume(v);
        // The result is ignored, so the new volume applies even when there is no statistics object
        // to record it.
        links_->setStatFloat("sfx_volume", v);
    } else if (slider == "slider_music") {
        links_->setMusicVolume(v);
        links_->setStatFloat("music_volume", v);
    }
    sound::SoundTools::unlock();
}

// Any other box name is ignored. Only the inverted controls need a player description; the AI box
// works without one.
void MenuHUD::onCheckBoxClicked(const std::string& name, const Values& values) {
    std::string box;
    bool on = false;
    if (values.size() < 2 || !menuargs::readText(name, values, 0, box) || !menuargs::readFlag(name, values, 1, on)) {
        return;
    }
    if (box == "checkbox_InvertControls") {
        if (!player_desc_) return;
        // The flag changes in memory before the save, so after a failed save the new setting still
        // holds in this description and only a warning is logged.
        player_desc_->y_inverted = on;
        if (!links_->savePlayerDescription(*player_desc_)) {
            LOG_WARNING(Log::GAMEPLAY, "the inverted controls could not be saved");
        }
    } else if (box == "checkbox_AI") {
        // The choice is kept in the menu as well as passed on, because the call to the lobby is
        // dropped when there is no network object.
        use_ai_ = on;
        links_->setUseAIToLobby(on);
    }
}
