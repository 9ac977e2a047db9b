/*
 * Turns the player's rank and holdings into a list of car or weapon buttons, sends that list to
 * the tech page of the menu's movie and sells the items behind it. Showing a page keeps the
 * description, rebuilds the list, sends its buttons and then marks the page as current, which
 * decides the list a click buys from. A purchase changes the kept description and the button
 * first, then updates the movie and saves. Whatever reaches the movie goes through the menu's
 * record when there is one, otherwise straight to the movie.
 */
#include "Tarvisk/hud/TechTreeHUD.h"

#include "FileIO/Settings.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/KestruneLevelSystem.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/hud/MenuHUDMovie.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {

// Car ids count the class in the units digit and the type in the tens, so they stay distinct only
// while there are at most ten classes.
constexpr int32_t kCarTypesPerClassStep = 10;
constexpr uint32_t kCarMaskBits = 64;
constexpr uint32_t kWeaponMaskBits = 32;

// Without settings a default-built level system stands in, so callers need no null check. It is
// static because a reference to it is returned.
const KestruneLevelSystem& levelSystem() {
    static const KestruneLevelSystem none;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getLevelSystem() : none;
}

// The range is tested before the shift, since shifting a 64-bit value by 64 or more is undefined.
// Id 23 reads bit 23; a negative id or one from 64 up counts as not owned.
bool ownsCar(const GamePlayerDescription& d, int32_t id) {
    return id >= 0 && uint32_t(id) < kCarMaskBits && (d.holding_cars >> uint32_t(id)) & 1u;
}

// Wraps the id into the 32 bits of the weapon mask, so id 35 uses bit 3. Building the buttons and
// buying must both go through here, or a bought weapon would not be found as owned.
uint32_t weaponBit(int32_t id) { return uint32_t(id) % kWeaponMaskBits; }

}  // namespace

TechTreeHUD::TechTreeHUD(ref_ptr<ScaleformMovieInstance> movie, MenuHUDMovie* record)
    : ScaleformHUD(KIND_MENU, 0, 1),
      record_(record),
      save_([](const GamePlayerDescription& d) { return KestrunePlayerManager::savePlayerDescription(d); }) {
    movie_ = std::move(movie);
    // A record is never kept without a movie, so the send methods can choose their route by the
    // record alone.
    if (!movie_) record_ = nullptr;
    if (movie_) addExternalInterfaceListener("TechButtonClick", this, &TechTreeHUD::onTechButtonClick);
}

TechTreeHUD::~TechTreeHUD() = default;

void TechTreeHUD::setPlayerDescription(ref_ptr<GamePlayerDescription> description) {
    if (!movie_ || !description) return;
    // Kept before the check for sending, so a purchase has a description to charge even while the
    // movie can take no calls.
    player_desc_ = std::move(description);
    if (!canSend()) return;
    if (record_) {
        record_->setNumber(kXpProgressionPath, double(kXpProgression));
    } else {
        movie_->setNumber(kXpProgressionPath, double(kXpProgression));
    }
}

// Both routes must pass the same four arguments in the same order: category, id, price, state.
void TechTreeHUD::sendButton(Category category, const TechButton& button) {
    if (!canSend()) return;
    if (record_) {
        record_->invoke(kSetButtonPath,
                        {swf::Value::ofInteger(category), swf::Value::ofInteger(button.id),
                         swf::Value::ofInteger(int32_t(button.price)), swf::Value::ofInteger(button.state)});
    } else {
        movie_->invoke(kSetButtonPath, int(category), int(button.id), int(button.price), int(button.state));
    }
}

void TechTreeHUD::showCarTree(ref_ptr<GamePlayerDescription> description) {
    if (!description) return;
    setPlayerDescription(description);
    // Built from the argument rather than the kept description, which is not set without a movie;
    // the list is complete either way.
    buildCarButtons(*description);
    for (const TechButton& button : car_buttons_) sendButton(CATEGORY_CAR, button);
    page_ = PAGE_CARS;
}

void TechTreeHUD::buildCarButtons(const GamePlayerDescription& description) {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    const std::vector<Settings> classes =
        settings ? settings->getCarSetupSettings().getIndexedSettingsList("CarClass") : std::vector<Settings>();
    const KestruneLevelSystem& levels = levelSystem();
    car_buttons_.clear();
    for (size_t c = 0; c < classes.size(); ++c) {
        const size_t types = classes[c].getIndexedSettingsList("CarType").size();
        for (size_t t = 0; t < types; ++t) {
            TechButton button;
            // Class 3 with type 2 gives 3 + 10 * 2 = 23. The same number is the car type for rank
            // and price and the bit in the player's holdings.
            button.id = int32_t(c) + kCarTypesPerClassStep * int32_t(t);
            const auto type = GamePlayerDescription::UnlockableCarTypes(button.id);
            // A button starts as LOCKED, and holdings are looked at only once the rank allows the
            // car. A held car above the player's rank therefore stays LOCKED.
            if (levels.isCarAvailableForSkillLevel(type, description.score_rank)) {
                button.state = ownsCar(description, button.id) ? TechButton::OWNED : TechButton::PURCHASABLE;
            }
            button.price = levels.getPriceOfCar(type);
            car_buttons_.push_back(button);
        }
    }
}

void TechTreeHUD::showWeaponTree(ref_ptr<GamePlayerDescription> description) {
    if (!description) return;
    setPlayerDescription(description);
    buildWeaponButtons(*description);
    for (const TechButton& button : weapon_buttons_) sendButton(CATEGORY_WEAPON, button);
    page_ = PAGE_WEAPONS;
}

void TechTreeHUD::buildWeaponButtons(const GamePlayerDescription& description) {
    const KestruneLevelSystem& levels = levelSystem();
    weapon_buttons_.clear();
    for (int32_t w = 0; w < kWeaponButtons; ++w) {
        const WeaponID weapon = WeaponID(w);
        TechButton button;
        // Availability and price go by the weapon id; the button carries the unlockable type.
        button.id = int32_t(WeaponType::getUnlockableWeaponTypeForWeaponId(weapon));
        if (levels.isWeaponAvailableForSkillLevel(weapon, description.score_rank)) {
            // Ownership goes by the bit of the unlockable type, not by the weapon id the loop runs
            // over.
            const bool owned = (description.holding_weapons >> weaponBit(button.id)) & 1u;
            button.state = owned ? TechButton::OWNED : TechButton::PURCHASABLE;
        }
        button.price = levels.getPriceOfWeapon(weapon);
        weapon_buttons_.push_back(button);
    }
}

void TechTreeHUD::onTechButtonClick(const std::string& name, const std::vector<ScaleformValue>& values) {
    int32_t id = 0;
    // A click whose first argument cannot be read as an integer is dropped before it can reach a
    // purchase.
    if (!movie_ || !menuargs::readInt(name, values, 0, id)) return;
    // A click belongs to the page on the screen: none shown, nothing bought.
    if (page_ == PAGE_CARS) {
        buyCar(id);
    } else if (page_ == PAGE_WEAPONS) {
        buyWeapon(id);
    }
}

// The page lies on the menu's movie, which the menu shows and hides: the tech
// screen only shows or hides its own page.
void TechTreeHUD::show(bool) { sendPageVisible(true); }

void TechTreeHUD::hide() {
    // The page ends even when nothing can be sent, so later clicks buy nothing.
    page_ = PAGE_NONE;
    sendPageVisible(false);
}

void TechTreeHUD::sendPageVisible(bool visible) {
    if (!canSend()) return;
    if (record_) {
        record_->setNumber(kPageVisiblePath, visible ? 1.0 : 0.0);
    } else {
        movie_->setNumber(kPageVisiblePath, visible ? 1.0 : 0.0);
    }
}

void TechTreeHUD::buyCar(int32_t id) { buy(car_buttons_, CATEGORY_CAR, id); }

void TechTreeHUD::buyWeapon(int32_t id) { buy(weapon_buttons_, CATEGORY_WEAPON, id); }

// The movie supplies only an id; price and state come from the list built here. Credits equal to
// the price are enough: 500 credits buy an item at 500 and leave 0.
void TechTreeHUD::buy(std::vector<TechButton>& buttons, Category category, int32_t id) {
    if (!player_desc_) return;
    TechButton* found = nullptr;
    for (TechButton& button : buttons) {
        if (button.id == id && button.state == TechButton::PURCHASABLE) {
            found = &button;
            break;
        }
    }
    // Locked, owned, unlisted or unaffordable: nothing is charged and nothing changes.
    if (!found || player_desc_->score_credits < found->price) return;
    player_desc_->score_credits -= found->price;
    if (category == CATEGORY_CAR) {
        if (uint32_t(id) < kCarMaskBits) player_desc_->holding_cars |= uint64_t(1) << uint32_t(id);
    } else {
        player_desc_->holding_weapons |= uint32_t(1) << weaponBit(id);
    }
    // Marked before anything is sent, so a second click on the same button finds nothing
    // purchasable and is not charged again.
    found->state = TechButton::OWNED;
    sendButton(category, *found);
    updatePlayerData();
    // The purchase holds for the session either way; a save that fails is said, so that it is not lost unseen.
    if (save_ && !save_(*player_desc_)) {
        LOG_ERROR(Log::SCALEFORM, "the tech screen bought " +
                                      std::string(category == CATEGORY_CAR ? "car " : "weapon ") + std::to_string(id) +
                                      ", but the player's save could not be written: the purchase holds for this "
                                      "session only");
    }
}

void TechTreeHUD::updatePlayerData() {
    if (!canSend() || !player_desc_) return;
    const GamePlayerDescription& d = *player_desc_;
    // The movie counts rank and tier from 1.
    const std::vector<std::pair<std::string, swf::Value>> members = {
        {"name", swf::Value::ofText(d.player_name)},
        {"rank", swf::Value::ofInteger(int32_t(d.score_rank + 1))},
        {"tier", swf::Value::ofInteger(int32_t(d.score_tier + 1))},
        {"xp", swf::Value::ofInteger(int32_t(d.score_xp))},
        {"money", swf::Value::ofInteger(int32_t(d.score_money))},
        {"credits", swf::Value::ofInteger(int32_t(d.score_credits))},
    };
    // The record takes the whole object in one call, while the bare movie gets one variable per
    // member, such as "root1.player_data.credits".
    if (record_) {
        record_->setObject(kPlayerDataPath, members);
        return;
    }
    // The player holds plain variables only: an object reaches it as its members.
    for (const auto& [name, value] : members) {
        const std::string path = std::string(kPlayerDataPath) + "." + name;
        if (value.kind == swf::Value::TEXT) {
            movie_->setText(path, value.text);
        } else {
            movie_->setNumber(path, double(value.integer));
        }
    }
}

// Keeps the order of the list and leaves credits out of account, so items the player cannot afford
// yet are included.
TechTreeHUD::Purchasables TechTreeHUD::purchasable(const std::vector<TechButton>& buttons) {
    Purchasables out;
    for (const TechButton& button : buttons)
        if (button.state == TechButton::PURCHASABLE) out.emplace_back(button.id, button.price);
    return out;
}

TechTreeHUD::Purchasables TechTreeHUD::getPurchasableWeapons(ref_ptr<GamePlayerDescription> description) {
    // Built without being sent: the page on the screen stays the one shown.
    if (weapon_buttons_.empty() && description) buildWeaponButtons(*description);
    return purchasable(weapon_buttons_);
}

TechTreeHUD::Purchasables TechTreeHUD::getPurchasableCars(ref_ptr<GamePlayerDescription> description) {
    // A list already built is reused whatever description is given. It follows purchases made
    // here, but a new rank shows only after the page is built again.
    if (car_buttons_.empty() && description) buildCarButtons(*description);
    return purchasable(car_buttons_);
}
