// The frame work of eight shooters, each a local human with its recording
// HUD, map and labels, in a turret of its own on a ring of eight: their
// updates at 60 frames a second, for comparison with the frame of eight
// armed cars (ArmedCarsBench). The goal: at most 2 % of that frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {

constexpr int kShooters = 8;
constexpr float kKestruneTurretGamePlayerFrameMs = 1000.0f / 60.0f;

void BM_EightHumanShootersUpdate(benchmark::State& state) {
    Log::getInstance().setOutputTargets(0);
    GameEngine* engine = GameEngine::createInstance();
    TurretManager::createInstance();
    ref_ptr<KestrunePlayerManager> players(new KestrunePlayerManager());
    std::vector<ref_ptr<Turret>> turrets;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters;
    for (int i = 0; i < kShooters; ++i) {
        ref_ptr<Turret> t(new Turret());
        t->setTurretID(static_cast<int16_t>(i + 1));
        t->setNextTurretID(static_cast<int16_t>((i + 1) % kShooters + 1));
        TurretManager::getInstance()->registerTurret(t);
        turrets.push_back(t);
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_id.guid_ = static_cast<uint64_t>(i + 1);
        d.team_id = static_cast<uint16_t>(i);
        ref_ptr<KestruneTurretGamePlayer> s(new KestruneTurretGamePlayer(players.get(), d, ""));
        players->addPlayer(ref_ptr<GamePlayer>(s.get()));
        s->switchToTurret(t, TimeStamp{static_cast<double>(i + 1)});
        s->setPlayingState(GamePlayerDescription::PS_RACING);
        shooters.push_back(s);
    }
    for (auto _ : state) {
        for (const ref_ptr<KestruneTurretGamePlayer>& s : shooters) s->update(kKestruneTurretGamePlayerFrameMs);
        benchmark::ClobberMemory();
    }
    players->removeAllPlayers();
    for (const ref_ptr<KestruneTurretGamePlayer>& s : shooters) s->onReleaseAllResources();
    shooters.clear();
    players = nullptr;
    turrets.clear();
    TurretManager::removeInstance();
    if (engine) GameEngine::deleteInstance();
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}

}  // namespace

BENCHMARK(BM_EightHumanShootersUpdate)->Iterations(600)->UseRealTime()->Unit(benchmark::kMicrosecond);
