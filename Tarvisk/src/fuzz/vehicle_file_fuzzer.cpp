// Runs the input as the text of a vehicle file through the car's readers: the
// damage, drift, nitro and hop keys, the lights of the chassis block, the AI
// configuration and the camera lists. Whatever the text, what the car keeps
// must be usable: finite, not negative, and no more lights than it allows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

using fuzz_support::check;

namespace {

bool usable(float v) { return std::isfinite(v) && v >= 0.0f; }

// The car's reader of its own keys is protected: the driver's load calls it.
class ReadingCar : public KestruneCar {
public:
    bool read(const Settings& settings) {
        return loadCustomPhysicFromSettings(settings, VehicleLoadingConfig(), "human");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > KestruneCar::kMaxVehicleFileBytes) return 0;
    Settings settings;
    if (!settings.loadFromString(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    ref_ptr<ReadingCar> car(new ReadingCar());
    check(car->read(settings));
    const KestruneCar::CollisionDamageDesc& d = car->getCollisionDamageDesc();
    for (float v :
         {d.velo_low_damage, d.velo_high_damage, d.velo_full_damage, d.impulse_low_damage, d.impulse_high_damage,
          d.impulse_full_damage, d.impulse_roof_damage, d.damage_low_damage, d.damage_high_damage, d.damage_full_damage,
          d.damage_roof_damage, d.damage_roof_per_sec, d.damage_lost_wheel_per_collision}) {
        check(usable(v));
    }
    check(usable(car->getInitialHealth()) && car->getInitialHealth() > 0.0f);
    check(car->getHealth() <= car->getInitialHealth());
    check(usable(car->getNitroConsumptionRate()) && usable(car->getDriftThresholdForNitroXP()));
    check(usable(car->getDriftMinTimeForNitroXP()) && usable(car->getOnDriftXPPerSecond()));
    check(usable(car->getOnDriftNitroPerSecond()));
    car->createCarLights(settings);
    check(car->getLights().size() <= KestruneCar::kMaxLights);
    AiVehicleConfig ai(settings);
    (void)ai;
    std::vector<CameraSpeedRange> ranges;
    std::vector<CameraFixed> fixed;
    readCameraSpeedRanges(settings, ranges);
    readCameraFixed(settings, fixed);
    for (const CameraFixed& f : fixed) check(std::isfinite(f.fov));
    car->removeVehicleModel();
    return 0;
}
