#include "Tarvisk/events/KestruneTelemetry.h"

#include "Core/Network/NetworkEntity.h"
#include "Engine/GameEngine.h"

KestruneTelemetry* KestruneTelemetry::instance_ = nullptr;

KestruneTelemetry* KestruneTelemetry::createInstance() {
    delete instance_;
    instance_ = new KestruneTelemetry();
    return instance_;
}

void KestruneTelemetry::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

bool KestruneTelemetry::isDisabled() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine && engine->getSettings().disable_telemetry_;
}

bool KestruneTelemetry::isStatsReady() {
    NetworkEntity* network = NetworkEntity::getInstance();
    return !isDisabled() && network && network->getStats().isStatsReady();
}

void KestruneTelemetry::raise(const std::string& name) {
    Stats& stats = NetworkEntity::getInstance()->getStats();
    stats.setIntStat(name, stats.getIntStat(name) + 1);
}

void KestruneTelemetry::addKill(int32_t turretIndex, int32_t weaponIndex) {
    if (!isStatsReady()) return;
    raise("overall_kills");
    raise("Level_" + std::to_string(level_id_ + 1) + "_Turret_" + std::to_string(turretIndex) + "_Kills");
    raise("Kills_With_Weapon_Index_" + std::to_string(weaponIndex));
}

// What the race flow counts when an event starts.

void KestruneTelemetry::recordStartedAs(bool driver) {
    if (!isStatsReady()) return;
    raise(driver ? "started_as_driver" : "started_as_shooter");
}

void KestruneTelemetry::recordStartedCarType(int32_t carType) {
    if (!isStatsReady()) return;
    recordStartedAs(true);
    raise("started_as_car_type_" + std::to_string(carType));
}
