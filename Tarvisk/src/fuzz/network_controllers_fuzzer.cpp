// Feeds the messages of one peer to both network controllers through the
// loopback link, as the network entity delivers them. The input is a list of
// records: a byte picking the message type, a 16-bit length, then that many
// payload bytes. The peer owns one driver and one shooter; another peer's
// shooter sits in its own turret and another peer's driver is registered too.
// Nothing of the other peer's players may change, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Network/TurretUpdateMsgData.h"
#include "Physic/PhysicEngine.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/NetworkTurretController.h"
#include "Tarvisk/players/NetworkVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"
#include "Tarvisk/vehicle/weapons/BulletSphereDamageMessage.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

using fuzz_support::check;

namespace {

constexpr uint64_t kLocal = 1;
constexpr uint64_t kPeer = 2;   // the fuzzing peer
constexpr uint64_t kOther = 3;  // a peer that sends nothing
constexpr uint32_t kTypes[] = {35, 36, 42, 43, 44, 45, 46, 50, 52, 54, 55, 56, 57};

template <class Player>
ref_ptr<Player> player(GamePlayerDescription::PlayerClass kind, uint64_t guid) {
    GamePlayerDescription d;
    d.controller_type = GamePlayerDescription::CT_NETWORK;
    d.player_class = kind;
    d.player_id.guid_ = guid;
    return ref_ptr<Player>(new Player(d));
}

ref_ptr<Turret> turret(int16_t id, float x) {
    ref_ptr<Turret> t(new Turret());
    t->setTurretID(id);
    matrix_t pose;
    pose.setTrans(Point3D(x, 0, 0));
    t->setPose(pose);
    TurretManager::getInstance()->registerTurret(t);
    return t;
}

}  // namespace

// Turrets stand in a physics scene, and the weapon manager knows the bullets: both live for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLog();
    GameEngine* engine = GameEngine::createInstance();
    check(engine && engine->getPhysicEngine() && engine->getPhysicEngine()->createScene("", ""));
    static ref_ptr<WeaponManager> weapons(new WeaponManager());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, kLocal);
    NetworkEntity peer(&transport, kPeer);
    NetworkEntity other(&transport, kOther);
    check(registerPlayerMessages(local));
    local.registerMessageType(new VehicleUpdateMessage(), true);
    local.registerMessageType(new TurretUpdateMessage(), true);
    local.registerMessageType(new BulletHitMessage(), true);
    local.registerMessageType(new BulletSphereDamageMessage(), true);
    TurretManager::createInstance();
    {
        ref_ptr<PlayerControllerManager> controllers(new PlayerControllerManager());
        ref_ptr<KestruneTurretGamePlayer> ownShooter =
            player<KestruneTurretGamePlayer>(GamePlayerDescription::PC_SHOOTER, kPeer);
        ref_ptr<KestruneTurretGamePlayer> otherShooter =
            player<KestruneTurretGamePlayer>(GamePlayerDescription::PC_SHOOTER, kOther);
        ref_ptr<KestruneVehiclePlayer> ownDriver =
            player<KestruneVehiclePlayer>(GamePlayerDescription::PC_DRIVER, kPeer);
        ref_ptr<KestruneVehiclePlayer> otherDriver =
            player<KestruneVehiclePlayer>(GamePlayerDescription::PC_DRIVER, kOther);
        controllers->createNetworkTurretController(ref_ptr<GamePlayer>(ownShooter.get()));
        controllers->createNetworkTurretController(ref_ptr<GamePlayer>(otherShooter.get()));
        controllers->createNetworkVehicleController(ref_ptr<GamePlayer>(ownDriver.get()));
        controllers->createNetworkVehicleController(ref_ptr<GamePlayer>(otherDriver.get()));
        ref_ptr<Turret> free = turret(1, 0.0f);
        ref_ptr<Turret> taken = turret(2, 20.0f);
        check(taken->onTurretEnter(otherShooter.get(), TimeStamp()));
        const matrix_t takenPose = taken->getMatrix();

        // Each record goes out from the fuzzing peer as one datagram.
        size_t at = 0;
        while (at + 3 <= size) {
            const uint32_t type = kTypes[data[at] % (sizeof kTypes / sizeof kTypes[0])];
            const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
            std::vector<uint8_t> bytes(4 + length);
            std::memcpy(bytes.data(), &type, 4);
            std::memcpy(bytes.data() + 4, data + at + 3, length);
            transport.send(kPeer, kLocal, bytes, true);
            at += 3 + length;
        }
        local.FrameMove();
        controllers->update(16.0f);

        // The other peer's players are as they were: its shooter still sits in its turret (which of two occupants
        // controls a turret is the earlier entry's, as on every peer), and no state of this peer moved that turret.
        check(taken->isOccupiedBy(otherShooter.get()));
        check(otherShooter->getCurrentTurret() == taken.get());
        check(std::memcmp(taken->getMatrix().m, takenPose.m, sizeof takenPose.m) == 0 ||
              taken->getControllingPlayer() == ownShooter.get());
        check(otherShooter->getOnlineState() == 0 && otherDriver->getOnlineState() == 0);
        check(controllers->findNetworkVehicleController(false)->getReceivedState(otherDriver->getPlayerID()) ==
              nullptr);
        check(free->getControllingPlayer() == nullptr || free->getControllingPlayer() == ownShooter.get());
        for (const ref_ptr<Turret>& t : {free, taken}) {
            for (auto occupant : std::vector(t->getAllOccupyingPlayers())) t->onTurretLeave(occupant.first);
        }
        controllers->clearControllers();
    }
    TurretManager::removeInstance();
    return 0;
}
