// Shooters on a ring of turrets, with drivers and cars from the car fixture,
// the gameplay configuration of the test's media and a damage history on a
// clock of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/SplitScreenSoundManager.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/StatsTrackerNode.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "KestruneCarTestSupport.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

// A damage history whose seconds the test sets.
class ClockedDamageHistory : public KestruneDamageHistory {
public:
    uint32_t seconds_ = 1000;

protected:
    uint32_t getCurrentSeconds() const override { return seconds_; }
};

class ShooterFixture : public kestrune_car_test::CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        if (HasFatalFailure()) return;
        folder_.write("media/gameplay/gameplay.config",
                      "nitro_from_shooter_success=true\nnitro_add_amount=0.0\ndamage_percentage_as_nitro=0.1\n"
                      "long_shot_distance_=50.0\ndamage_indicator_segments=0\n");
        KestruneSettings::initialize("media:/gameplay/gameplay.config", "media:/gameplay/none.config");
        TurretManager::createInstance();
        history_ = new ClockedDamageHistory();
        KestruneTurretGamePlayer::resetCursorForTests();
    }
    void TearDown() override {
        for (const ref_ptr<KestruneTurretGamePlayer>& s : gunners_) s->onReleaseAllResources();
        gunners_.clear();
        turrets_.clear();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        history_ = nullptr;
        KestruneSettings::destroy();
        CarFixture::TearDown();
    }
    KestrunePlayerManager* manager() const { return static_cast<KestrunePlayerManager*>(players_.get()); }

    // A listed shooter of the team and controller kind, racing, with the fixture's damage history.
    KestruneTurretGamePlayer* gunner(uint64_t guid, uint16_t team,
                                     GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_AI) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = kind;
        d.player_id.guid_ = guid;
        d.team_id = team;
        d.player_name = "gunner" + std::to_string(guid);
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(manager(), d, ""));
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        p->setDamageHistory(ref_ptr<KestruneDamageHistory>(history_.get()));
        gunners_.push_back(p);
        return p.get();
    }
    // A registered turret of that id; the turrets form a ring in the order made.
    ref_ptr<Turret> turret(int16_t id) {
        ref_ptr<Turret> t(new Turret());
        t->setTurretID(id);
        if (!turrets_.empty()) {
            t->setPreviousTurretID(turrets_.back()->getTurretID());
            turrets_.back()->setNextTurretID(id);
            t->setNextTurretID(turrets_.front()->getTurretID());
            turrets_.front()->setPreviousTurretID(id);
        } else {
            t->setNextTurretID(id);
            t->setPreviousTurretID(id);
        }
        TurretManager::getInstance()->registerTurret(t);
        turrets_.push_back(t);
        return t;
    }
    // A driver of the team with a loaded car; null on failure.
    KestruneCar* teamCar(uint16_t team) {
        KestruneCar* c = car();
        if (c) c->getGamePlayer()->setTeam(team);
        return c;
    }
    // Messages of one type the shooter sent.
    static std::vector<KestruneTurretGamePlayer::SentMessage> sent(const KestruneTurretGamePlayer* s, int32_t type) {
        std::vector<KestruneTurretGamePlayer::SentMessage> out;
        for (const auto& m : s->getSentMessages())
            if (m.type == type) out.push_back(m);
        return out;
    }
    static float stat(KestruneTurretGamePlayer* s, KestruneBasicStats::Stat which) {
        const ref_ptr<KestruneBasicStats>& stats = s->getKestruneBasicStats();
        return stats->getStatsRoot()->getStatValue(stats->getStat(which));
    }

    ref_ptr<ClockedDamageHistory> history_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> gunners_;
    std::vector<ref_ptr<Turret>> turrets_;
    sound::SplitScreenSoundManager sounds_;
};
