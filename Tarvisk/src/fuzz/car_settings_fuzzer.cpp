// Reads the input as settings text and runs it through the car's AI
// configuration, the shield tier check and the chase camera's readers. What
// they keep must be a value a driver, a shield or a camera can use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "FuzzSupport/FuzzSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"

using fuzz_support::check;

namespace {
bool usable(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0e6f; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    Settings settings;
    settings.loadFromString(std::string(reinterpret_cast<const char*>(data), size));

    // Marked as merged, so that no base file is looked for.
    Settings vehicle = settings;
    vehicle.set(AiVehicleConfig::kBaseMarkerKey, true);
    const AiVehicleConfig ai(vehicle);
    for (float v :
         {ai.ai_max_gas_value_, ai.ai_max_speed_for_min_gas_, ai.ai_min_gas, ai.ai_projection_time_,
          ai.ai_base_forward_, ai.ai_speed_step_, ai.ai_steering_sensitivity, ai.ai_max_distance,
          ai.ai_controll_seperation, ai.ai_max_steering_angle_, ai.ai_overdrive_threshold_, ai.ai_overdrive_scale_,
          ai.ai_stuck_detection_ms_, ai.ai_stuck_detection_speed_, ai.path_random_weight_, ai.path_vehicle_weight_})
        check(usable(v));
    check(ai.path_biass_channel_ >= -1 && ai.path_biass_channel_ <= 28);

    for (const Settings& tier : settings.getIndexedSettingsList(KestruneSettings::kElectricTierList)) {
        std::string error;
        if (!KestruneSettings::checkShieldTier(tier, error)) {
            check(!error.empty());
            continue;
        }
        for (float share : tier.getIndexedFloatList("DamageClassAbsorbation"))
            check(std::isfinite(share) && share >= 0.0f && share <= 1.0f);
    }

    std::vector<CameraSpeedRange> ranges;
    readCameraSpeedRanges(settings, ranges);
    for (const CameraSpeedRange& r : ranges) {
        check(std::isfinite(r.fov) && r.fov >= 0.0f && r.fov <= 180.0f);
        check(usable(r.distance) && usable(r.min_speed) && usable(r.max_speed));
        check(r.acceleration_smooth_frames >= 0 && r.acceleration_smooth_frames <= 60);
    }
    std::vector<CameraFixed> fixed;
    readCameraFixed(settings, fixed);
    for (const CameraFixed& f : fixed) check(std::isfinite(f.fov) && std::isfinite(f.position.x));
    return 0;
}
