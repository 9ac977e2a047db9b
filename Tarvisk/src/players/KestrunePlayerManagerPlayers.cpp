// Creating the event's players, putting the shooters back in their turrets and
// building the local player's race results.
#include <algorithm>
#include <utility>

#include "Kernel/Log.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Kernel/TimeStamp.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/hud/SpectatorPlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
typedef GamePlayerDescription Desc;
}  // namespace

void KestrunePlayerManager::createPlayers(const std::vector<Desc>& descriptions) {
    for (const Desc& d : descriptions) {
        switch (d.player_class) {
        case Desc::PC_DRIVER: createDriver(d); break;
        case Desc::PC_SHOOTER: createShooter(d, descriptions); break;
        case Desc::PC_SPECTATOR: createSpectator(d); break;
        default: break;
        }
    }
    // A car brings its roof turret, and the list's order differs between the computers of a game (each sorts
    // it by player identifier): a shooter listed before its car's driver found no turret of that car when it
    // was made. With every car made, all are seated again.
    seatShooters(descriptions);
}

void KestrunePlayerManager::seatShooters(const std::vector<Desc>& descriptions) {
    std::vector<std::pair<KestruneTurretGamePlayer*, const Desc*>> bySeat;
    std::vector<const Turret*> claimed;
    for (const Desc& d : descriptions) {
        if (d.player_class != Desc::PC_SHOOTER) continue;
        KestruneTurretGamePlayer* shooter = getPlayerAsTurret(getPlayerByID(d.player_id));
        if (!shooter) continue;
        const ref_ptr<Turret> own = getTurretOfTeamCar(d.team_id);
        if (own && std::find(claimed.begin(), claimed.end(), own.get()) == claimed.end()) {
            claimed.push_back(own.get());
            shooter->setInitialTurret(own);
            continue;
        }
        bySeat.emplace_back(shooter, &d);
    }
    // The seats are counted among these shooters alone, over the turrets left unclaimed: a claimed turret is
    // no seat, so every shooter finds one while there are as many turrets as shooters, whatever identifiers
    // the turrets took as they loaded.
    std::vector<Desc> seated;
    for (const auto& entry : bySeat) seated.push_back(*entry.second);
    for (const auto& [shooter, d] : bySeat)
        shooter->setInitialTurret(getNextAvailableTurret(getShooterSeat(*d, seated), claimed));
}

ref_ptr<Turret> KestrunePlayerManager::getTurretOfTeamCar(int32_t team) const {
    const KestruneVehiclePlayer* driver = getPlayerAsVehicle(getVehiclePlayerForTeam(team));
    TurretManager* turrets = TurretManager::getInstance();
    if (!driver || !driver->getVehicle() || !turrets) return ref_ptr<Turret>();
    const ref_ptr<AttachedAssetContainer>& attached = driver->getVehicle()->getAttachedAssetContainer();
    if (!attached) return ref_ptr<Turret>();
    for (const AttachedAsset& asset : attached->getAttachedAssets()) {
        if (!asset.instance_) continue;
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets())
            if (turret && turret->getAssetInstance().get() == asset.instance_.get()) return turret;
    }
    return ref_ptr<Turret>();
}

void KestrunePlayerManager::createDriver(const Desc& description) {
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(this, description, std::string()));
    addPlayer(ref_ptr<GamePlayer>(driver.get()));
    if (driver->createVehicle(description.controller_type)) return;
    // A car without a model has no pose, speed or wheels for its controller, cameras and HUD to read: the
    // player watches the race instead of driving in it.
    LOG_ERROR(Log::GAMEPLAY, std::string("player \"") + driver->getPlayerName() +
                                 "\" has no car that loads and watches the race as a spectator");
    removePlayer(driver->getPlayerID());
    if (driver->getVehicle()) driver->getVehicle()->removeVehicleModel();
    driver->onReleaseAllResources();
    Desc spectator = description;
    spectator.player_class = Desc::PC_SPECTATOR;
    createSpectator(spectator);
}

void KestrunePlayerManager::createShooter(const Desc& description, const std::vector<Desc>& descriptions) {
    const uint32_t seat = getShooterSeat(description, descriptions);
    ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(this, description, std::string()));
    addPlayer(ref_ptr<GamePlayer>(shooter.get()));
    shooter->setInitialTurret(getNextAvailableTurret(seat));
}

void KestrunePlayerManager::createSpectator(const Desc& description) {
    ref_ptr<SpectatorGamePlayer> spectator(new SpectatorGamePlayer(description, host()));
    // Without a game scene the HUD finds the watched team's players here.
    if (SpectatorPlayerHUD* hud = spectator->getSpectatorHUD()) hud->setPlayerManager(this);
    addPlayer(ref_ptr<GamePlayer>(spectator.get()));
}

void KestrunePlayerManager::resetTurretPlayerToInitialTurrets() {
    PlayerList shooters;
    getAllPlayersOfClassType(Desc::PC_SHOOTER, shooters);
    std::vector<KestruneTurretGamePlayer*> local;
    for (const ref_ptr<GamePlayer>& player : shooters) {
        KestruneTurretGamePlayer* shooter = getPlayerAsTurret(player);
        if (shooter && shooter->getControllerType() != Desc::CT_NETWORK) local.push_back(shooter);
    }
    // Everyone leaves first, so no shooter finds its initial turret still taken
    // by another.
    for (KestruneTurretGamePlayer* shooter : local) shooter->leaveCurrentTurret();
    for (KestruneTurretGamePlayer* shooter : local)
        shooter->switchToTurret(shooter->getInitialTurret(), TimeStamp{0.0});
}

ref_ptr<LocalPlayerRaceResults> KestrunePlayerManager::generateLocalRaceResults() const {
    PlayerList humans;
    getAllHumanPlayers(humans);
    if (humans.empty()) return ref_ptr<LocalPlayerRaceResults>();
    if (KestruneTurretGamePlayer* shooter = getPlayerAsTurret(humans.front())) return shooter->getLocalRaceResults();
    if (KestruneVehiclePlayer* driver = getPlayerAsVehicle(humans.front())) return driver->getLocalRaceResults();
    return ref_ptr<LocalPlayerRaceResults>();
}
