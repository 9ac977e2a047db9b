// The tech screen of the front-end menu, where the player buys cars and turret
// weapons with credits. It plays no movie of its own: it drives the tech page
// of the menu's movie, building one category's buttons from the player's rank
// and holdings, and buying the item of a clicked purchasable button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class MenuHUDMovie;

// One button of the tech screen.
struct TechButton {
    enum State : int32_t { LOCKED = 0, PURCHASABLE = 1, OWNED = 2 };
    // The unlockable car or weapon type.
    int32_t id = 0;
    int32_t state = LOCKED;
    uint32_t price = 0;
};

class TechTreeHUD : public ScaleformHUD {
public:
    enum Category : int32_t { CATEGORY_CAR = 0, CATEGORY_WEAPON = 1 };
    // The weapon page always has ten buttons, one per weapon id, whatever the weapon tables hold.
    static constexpr int32_t kWeaponButtons = 10;
    // The player's progress bar of the tech page: a fixed fill, not the player's own.
    static constexpr float kXpProgression = 0.0081f + 0.09181818f;
    static constexpr const char* kSetButtonPath = "root.tech_screen.setTechButton";
    static constexpr const char* kXpProgressionPath = "root.root.tech_screen.tech_xp_progression";
    static constexpr const char* kPlayerDataPath = "root1.player_data";
    static constexpr const char* kPageVisiblePath = "root.tech_screen.visible";
    enum Page { PAGE_NONE, PAGE_CARS, PAGE_WEAPONS };

    // (id, price) of a purchasable button.
    typedef std::vector<std::pair<int32_t, uint32_t>> Purchasables;
    typedef std::function<bool(const GamePlayerDescription&)> SaveFunction;

    // On the menu's movie (may be null: the lists are still built, nothing is
    // sent). With the menu's record of its movie, every call goes through it,
    // so the menu's view of its movie stays whole.
    explicit TechTreeHUD(ref_ptr<ScaleformMovieInstance> movie, MenuHUDMovie* record = nullptr);

    // How a purchase is saved; the player manager's save by default.
    void setSaveFunction(SaveFunction save) { save_ = std::move(save); }

    // Keeps the description (only with a movie) and sets the page's progress bar.
    void setPlayerDescription(ref_ptr<GamePlayerDescription> description);
    // Build and send a page; nothing for a null description.
    void showCarTree(ref_ptr<GamePlayerDescription> description);
    void showWeaponTree(ref_ptr<GamePlayerDescription> description);
    // The movie's "TechButtonClick": buys the clicked id on the page shown;
    // nothing while no page is shown.
    void onTechButtonClick(const std::string& name, const std::vector<ScaleformValue>& values);
    // Nothing unless the id has a purchasable button the player's credits pay for.
    void buyCar(int32_t id);
    void buyWeapon(int32_t id);
    // The player summary object of the movie.
    void updatePlayerData();
    // Only the tech page, never the menu's movie it lies on: show makes the
    // page visible, hide takes it away and ends its page.
    void show(bool fullScreen = false) override;
    void hide() override;
    bool isPlaying() const override { return page_ != PAGE_NONE; }
    // The purchasable buttons of a page, building the list first when it was
    // never built; nothing is sent and the page shown stays.
    Purchasables getPurchasableWeapons(ref_ptr<GamePlayerDescription> description);
    Purchasables getPurchasableCars(ref_ptr<GamePlayerDescription> description);
    // The same lists as the menu's career notices read them: (unlockable
    // weapon type, price) and (car type, price) of what the player can buy.
    Purchasables getWeaponOffers(ref_ptr<GamePlayerDescription> description) {
        return getPurchasableWeapons(std::move(description));
    }
    Purchasables getCarOffers(ref_ptr<GamePlayerDescription> description) {
        return getPurchasableCars(std::move(description));
    }

    const std::vector<TechButton>& getCarButtons() const { return car_buttons_; }
    const std::vector<TechButton>& getWeaponButtons() const { return weapon_buttons_; }
    bool isShowingCars() const { return page_ == PAGE_CARS; }
    Page getPageShown() const { return page_; }
    const ref_ptr<GamePlayerDescription>& getPlayerDescription() const { return player_desc_; }

protected:
    ~TechTreeHUD() override;

private:
    void buildCarButtons(const GamePlayerDescription& description);
    void buildWeaponButtons(const GamePlayerDescription& description);
    void sendPageVisible(bool visible);
    void buy(std::vector<TechButton>& buttons, Category category, int32_t id);
    void sendButton(Category category, const TechButton& button);
    static Purchasables purchasable(const std::vector<TechButton>& buttons);

    MenuHUDMovie* record_;
    SaveFunction save_;
    ref_ptr<GamePlayerDescription> player_desc_;
    std::vector<TechButton> weapon_buttons_;
    std::vector<TechButton> car_buttons_;
    Page page_ = PAGE_NONE;
};
