// The tech screen: the buttons it builds from the car setup, the level system
// and the player's holdings, and the purchases a click makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformModule.h"
#include "TestSupport/LogCapture.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MenuHUDTestSupport.h"
#include "Tarvisk/hud/MenuHUDMovie.h"
#include "Tarvisk/hud/TechTreeHUD.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {

class TechTree : public ::testing::Test {
protected:
    void SetUp() override {
        movie_ = ref_ptr<ScaleformMovieBase>(new ScaleformMovieBase(swf::MovieFile()))->createInstance();
        record_ = std::make_unique<MenuHUDMovie>(movie_);
        tree_ = new TechTreeHUD(movie_, record_.get());
        tree_->setSaveFunction([this](const GamePlayerDescription& d) {
            saved_credits_.push_back(d.score_credits);
            return true;
        });
        me_ = new GamePlayerDescription();
        me_->player_name = "Me";
        me_->score_rank = 2;
        me_->score_tier = 1;
        me_->score_credits = 500;
    }
    // The (category, id, price, state) of every button the movie was sent, in order.
    std::vector<std::vector<int32_t>> sentButtons() const {
        std::vector<std::vector<int32_t>> out;
        for (const MenuHUDMovie::Call* call : record_->all(TechTreeHUD::kSetButtonPath)) {
            std::vector<int32_t> values;
            for (const swf::Value& v : call->args) values.push_back(v.integer);
            out.push_back(values);
        }
        return out;
    }
    void click(int32_t id) { movie_->dispatchExternalInterface("TechButtonClick", {swf::Value::ofInteger(id)}); }

    ScaleformModule module_;
    ref_ptr<ScaleformMovieInstance> movie_;
    std::unique_ptr<MenuHUDMovie> record_;
    ref_ptr<TechTreeHUD> tree_;
    ref_ptr<GamePlayerDescription> me_;
    std::vector<uint32_t> saved_credits_;
};

TEST_F(TechTree, CarIdsRunClassFirstAndStatesFollowRankAndHoldings) {
    // Cars 0, 10, 1, 11, 2, 12 sit at the level system's indexes 0, 1, 4, 5, 8, 9.
    std::vector<uint32_t> prices(10, 700);
    prices[4] = 100;
    // Car 12 (index 9) needs rank 3, one more than the player has.
    std::string tables = techTables({}, prices);
    const std::string open9 = "CarSkillRequirement[9]=0";
    tables.replace(tables.find(open9), open9.size(), "CarSkillRequirement[9]=3");
    TechSettings tech(3, tables);
    tree_->showCarTree(me_);
    const std::vector<std::vector<int32_t>> expected = {{0, 0, 700, 2},  {0, 10, 700, 2}, {0, 1, 100, 1},
                                                        {0, 11, 700, 1}, {0, 2, 700, 1},  {0, 12, 700, 0}};
    EXPECT_EQ(sentButtons(), expected);
    EXPECT_TRUE(tree_->isShowingCars());
    double bar = 0;
    ASSERT_TRUE(record_->getNumber(TechTreeHUD::kXpProgressionPath, bar));
    EXPECT_EQ(bar, double(0.0081f + 0.09181818f));
    EXPECT_EQ(tree_->getPurchasableCars(me_), (TechTreeHUD::Purchasables{{1, 100}, {11, 700}, {2, 700}}));
}

TEST_F(TechTree, AFailedSaveIsLoggedAndThePurchaseHolds) {
    TechSettings tech(2, techTables({}, {0, 0, 0, 0, 100}));
    tree_->setSaveFunction([](const GamePlayerDescription&) { return false; });
    tree_->showCarTree(me_);
    LogCapture log;
    click(1);
    EXPECT_EQ(me_->score_credits, 400u);
    EXPECT_TRUE(me_->holding_cars & (1ull << 1));
    EXPECT_TRUE(log.has({"tech screen bought car 1", "could not be written"}));
}

TEST_F(TechTree, TheTenthWeaponIsTypeFortyOwnedByBitEight) {
    TechSettings tech(0, techTables(std::vector<uint32_t>(10, 50), {}));
    me_->holding_weapons |= 1u << 8;
    tree_->showWeaponTree(me_);
    const std::vector<std::vector<int32_t>> sent = sentButtons();
    ASSERT_EQ(sent.size(), 10u);
    const int32_t types[] = {0, 1, 2, 20, 21, 22, 10, 11, 12, 40};
    for (size_t w = 0; w < sent.size(); ++w) EXPECT_EQ(sent[w][1], types[w]) << w;
    EXPECT_EQ(sent[9], (std::vector<int32_t>{1, 40, 50, 2}));
    EXPECT_EQ(sent[0][3], 2);  // a new player holds weapons 0, 10 and 20
    EXPECT_EQ(sent[1][3], 1);
}

TEST_F(TechTree, APurchaseChargesOnceAndExactCreditsLeaveNothing) {
    TechSettings tech(2, techTables({}, {0, 0, 0, 0, 500, 600}));
    click(1);  // no page built yet
    EXPECT_EQ(me_->score_credits, 500u);
    tree_->showCarTree(me_);
    click(1);
    click(1);   // owned now
    click(11);  // 600 is more than is left
    click(10);  // owned from the start
    click(77);  // not listed
    EXPECT_EQ(me_->score_credits, 0u);
    EXPECT_TRUE(me_->holding_cars & (1ull << 1));
    EXPECT_FALSE(me_->holding_cars & (1ull << 11));
    EXPECT_EQ(saved_credits_, (std::vector<uint32_t>{0}));
    EXPECT_EQ(sentButtons().back(), (std::vector<int32_t>{0, 1, 500, 2}));
    const MenuHUDMovie::Members* data = record_->getObject(TechTreeHUD::kPlayerDataPath);
    ASSERT_NE(data, nullptr);
    const std::vector<std::string> names = {"name", "rank", "tier", "xp", "money", "credits"};
    ASSERT_EQ(data->size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ((*data)[i].first, names[i]);
    EXPECT_EQ((*data)[0].second.text, "Me");
    EXPECT_EQ((*data)[1].second.integer, 3);  // rank and tier counted from 1
    EXPECT_EQ((*data)[2].second.integer, 2);
    EXPECT_EQ((*data)[5].second.integer, 0);
    EXPECT_TRUE(tree_->getPurchasableCars(me_) == (TechTreeHUD::Purchasables{{11, 600}}));
}

TEST_F(TechTree, LockedButtonsAreNotSoldAndAskingForWeaponsBuildsThatListUnsent) {
    TechSettings tech(1, techTables(std::vector<uint32_t>(10, 20), {0, 0}, 5));
    tree_->showCarTree(me_);
    EXPECT_TRUE(tree_->getPurchasableCars(me_).empty());  // rank 2 is below 5
    record_->clearCalls();
    EXPECT_TRUE(tree_->getPurchasableWeapons(me_).empty());
    EXPECT_EQ(tree_->getWeaponButtons().size(), 10u);
    EXPECT_TRUE(sentButtons().empty()) << "the car page stays on the screen";
    EXPECT_TRUE(tree_->isShowingCars());
    me_->score_rank = 5;
    // A built page is not built again, even for another player state.
    EXPECT_TRUE(tree_->getPurchasableWeapons(me_).empty());
    tree_->showWeaponTree(me_);
    click(1);  // a weapon click now: type 1 costs 20
    EXPECT_EQ(me_->score_credits, 480u);
    EXPECT_TRUE(me_->holding_weapons & (1u << 1));
}

// The career notices' offers: what the player may buy now, by unlockable type
// and price in the tree's order, built unsent from the description when the
// tree was never shown.
TEST_F(TechTree, OffersAreTheBuyableEntriesInListOrderBuiltFromTheDescription) {
    std::vector<uint32_t> weaponPrices(10, 40);
    weaponPrices[2] = 90;
    // Car type t is priced at index (t % 10) * 4 + t / 10.
    TechSettings tech(2, techTables(weaponPrices, {0, 5, 0, 0, 15, 25}));
    me_->holding_cars = 1ull << 0;  // car 0 is held: no offer
    const uint32_t ownedType = WeaponType::getUnlockableWeaponTypeForWeaponId(WeaponID(1));
    me_->holding_weapons = 1u << (ownedType % 32);
    const TechTreeHUD::Purchasables weapons = tree_->getWeaponOffers(me_);
    TechTreeHUD::Purchasables expected;
    for (int32_t w = 0; w < TechTreeHUD::kWeaponButtons; ++w) {
        const int32_t type = int32_t(WeaponType::getUnlockableWeaponTypeForWeaponId(WeaponID(w)));
        if (type != int32_t(ownedType)) expected.emplace_back(type, w == 2 ? 90u : 40u);
    }
    EXPECT_EQ(weapons, expected);
    // Car types go class by class: 0, 10, 1, 11 for two classes of two types.
    EXPECT_EQ(tree_->getCarOffers(me_), (TechTreeHUD::Purchasables{{10, 5}, {1, 15}, {11, 25}}));
    EXPECT_TRUE(sentButtons().empty()) << "asking for offers shows no page";
    EXPECT_EQ(tree_->getPageShown(), TechTreeHUD::PAGE_NONE);
    // Nothing to build from: no offers, and no page built.
    ref_ptr<TechTreeHUD> fresh = new TechTreeHUD(movie_, record_.get());
    EXPECT_TRUE(fresh->getWeaponOffers(nullptr).empty());
    EXPECT_TRUE(fresh->getCarButtons().empty());
}

// A click buys from the page on the screen, whatever list was built last,
// and nothing while no page is shown.
TEST_F(TechTree, AClickBuysFromThePageShownOnly) {
    TechSettings tech(2, techTables(std::vector<uint32_t>(10, 20), std::vector<uint32_t>(6, 30)));
    click(1);
    EXPECT_EQ(me_->score_credits, 500u) << "no page shown yet";
    tree_->showCarTree(me_);
    const TechTreeHUD::Purchasables cars = tree_->getPurchasableCars(me_);
    ASSERT_FALSE(cars.empty());
    const int32_t car = cars.front().first;
    ASSERT_FALSE(tree_->getPurchasableWeapons(me_).empty());
    EXPECT_EQ(tree_->getPageShown(), TechTreeHUD::PAGE_CARS);
    click(car);
    EXPECT_TRUE(me_->holding_cars & (uint64_t(1) << car)) << "car " << car << " of the page shown";
    EXPECT_FALSE(me_->holding_weapons & (1u << (uint32_t(car) % 32))) << "not the weapon of that id";
    tree_->hide();
    const uint32_t left = me_->score_credits;
    tree_->showWeaponTree(me_);
    tree_->hide();
    click(2);
    EXPECT_EQ(me_->score_credits, left) << "a hidden page buys nothing";
}

// The page lies on the menu's movie: hiding it leaves the movie playing and shown.
TEST_F(TechTree, HidingTheTechPageLeavesTheMenuMovie) {
    module_.playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    tree_->showWeaponTree(me_);
    tree_->show();
    EXPECT_TRUE(tree_->isPlaying());
    double visible = 0.0;
    EXPECT_TRUE(record_->getNumber(TechTreeHUD::kPageVisiblePath, visible));
    EXPECT_EQ(visible, 1.0);
    tree_->hide();
    tree_->setShown(false);
    EXPECT_FALSE(tree_->isPlaying());
    EXPECT_TRUE(module_.isPlaying(movie_));
    EXPECT_FALSE(movie_->isHidden());
    EXPECT_TRUE(record_->getNumber(TechTreeHUD::kPageVisiblePath, visible));
    EXPECT_EQ(visible, 0.0);
}

TEST_F(TechTree, AHiddenMovieIsSentNothing) {
    TechSettings tech(0, techTables(std::vector<uint32_t>(10, 20), {}));
    movie_->setHidden(true);
    tree_->showWeaponTree(me_);
    EXPECT_TRUE(sentButtons().empty());
    EXPECT_EQ(tree_->getWeaponButtons().size(), 10u);
}

TEST(TechTreeAlone, WithoutAMovieTheListsAnswerAndNothingIsKept) {
    TechSettings tech(1, techTables(std::vector<uint32_t>(10, 20), {0, 0, 0, 0, 5}));
    ref_ptr<TechTreeHUD> tree = new TechTreeHUD(nullptr);
    ref_ptr<GamePlayerDescription> me = new GamePlayerDescription();
    me->score_credits = 100;
    EXPECT_EQ(tree->getPurchasableWeapons(me).size(), 7u);
    EXPECT_EQ(tree->getPlayerDescription().get(), nullptr);
    tree->buyWeapon(1);
    EXPECT_EQ(me->score_credits, 100u);
    tree->showCarTree(nullptr);
    EXPECT_TRUE(tree->getCarButtons().empty());
}

TEST(TechTreeAlone, WithoutTheMenusRecordTheCallsReachTheMovieItself) {
    ScaleformModule module;
    TechSettings tech(0, techTables(std::vector<uint32_t>(10, 20), {}));
    ref_ptr<ScaleformMovieInstance> movie =
        ref_ptr<ScaleformMovieBase>(new ScaleformMovieBase(swf::MovieFile()))->createInstance();
    ref_ptr<TechTreeHUD> tree = new TechTreeHUD(movie);
    tree->setSaveFunction([](const GamePlayerDescription&) { return true; });
    ref_ptr<GamePlayerDescription> me = new GamePlayerDescription();
    me->score_credits = 30;
    tree->showWeaponTree(me);
    EXPECT_EQ(movie->getInvocations().size(), 10u);
    movie->dispatchExternalInterface("TechButtonClick", {swf::Value::ofInteger(2)});
    double credits = -1;
    ASSERT_TRUE(movie->getNumber("root1.player_data.credits", credits));
    EXPECT_EQ(credits, 10.0);
    ASSERT_EQ(movie->getInvocations().size(), 11u);
    EXPECT_EQ(movie->getInvocations().back().arguments,
              (std::vector<swf::Value>{swf::Value::ofInteger(1), swf::Value::ofInteger(2), swf::Value::ofInteger(20),
                                       swf::Value::ofInteger(2)}));
}

}  // namespace
