#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarvisk/events/KestruneTeamplay.h"

namespace {

class KestruneTeamplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        teamplay_ = KestruneTeamplay::create();
        teamplay_->setEndpoint("http://teams.example");
    }
    void TearDown() override { KestruneTeamplay::destroy(); }
    KestruneTeamplay* teamplay_ = nullptr;
};

TEST_F(KestruneTeamplayTest, TheMenusRankRequestsAreQueuedInOrder) {
    teamplay_->requestBestTeamRank(42);
    teamplay_->requestMyTeamsRank(42);
    teamplay_->buildTeamRequest(13, 24, 42);
    const std::string base = "http://teams.example/?action=TEAMPLAY&team_action=";
    const std::vector<std::string> expected = {
        base + "GET_BEST_TEAM_RANK&lower_steam_id=42&higher_steam_id=42",
        base + "GET_MY_TEAMS_RANK&lower_steam_id=42&higher_steam_id=42",
        base + "GET_TEAM_RANKS_FROM_TO&lower_steam_id=13&higher_steam_id=24&team_name=42"};
    EXPECT_EQ(teamplay_->getQueuedRequests(), expected);
}

TEST_F(KestruneTeamplayTest, ANewTeamIsFollowedByItsDataAndItsNamesCannotAddParameters) {
    teamplay_->createTeam(3, 9, "Ann", "Bo&x=1", 4, "Red Fox");
    const std::vector<std::string>& queued = teamplay_->getQueuedRequests();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0],
              "http://teams.example/?action=TEAMPLAY&team_action=CREATE_TEAM&lower_steam_id=3&higher_steam_id=9"
              "&lower_name=Ann&higher_name=Bo%26x%3D1&logo_id=4&teamname=Red%20Fox");
    EXPECT_NE(queued[1].find("user_a=3&user_b=9"), std::string::npos);
}

}  // namespace
