#include "Tarvisk/cameras/GenericCarCamera.h"

#include <algorithm>
#include <cmath>

#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Log.h"

namespace {
constexpr float kMaxFov = 180.0f;
// Beyond this no camera distance, height or speed of a car makes sense.
constexpr float kLargestValue = 1.0e5f;

bool finite(const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// False for a value the camera cannot use; a missing key keeps the default.
bool readValue(const Settings& entry, const char* key, float& value, bool mayBeNegative) {
    if (!entry.isSet(key)) return true;
    float read = 0.0f;
    if (!entry.get(key, read) || !std::isfinite(read) || std::fabs(read) > kLargestValue) return false;
    if (!mayBeNegative && read < 0.0f) return false;
    value = read;
    return true;
}

bool readSpeedRange(const Settings& e, CameraSpeedRange& r) {
    bool ok = readValue(e, "fov", r.fov, false) && r.fov <= kMaxFov;
    ok = ok && readValue(e, "fov_add_from_accl", r.fov_add_from_accl, true);
    ok = ok && readValue(e, "distance", r.distance, false);
    ok = ok && readValue(e, "distance_add_from_accl", r.distance_add_from_accl, true);
    ok = ok && readValue(e, "target_up", r.target_up, true);
    ok = ok && readValue(e, "target_up_from_accl", r.target_up_from_accl, true);
    ok = ok && readValue(e, "eye_up", r.eye_up, true);
    ok = ok && readValue(e, "eye_up_from_accl", r.eye_up_from_accl, true);
    ok = ok && readValue(e, "acceleration_smooth", r.acceleration_smooth, false);
    float frames = static_cast<float>(r.acceleration_smooth_frames);
    ok = ok && readValue(e, "acceleration_smooth_frames", frames, false);
    r.acceleration_smooth_frames = std::min(static_cast<int>(frames), CameraSpeedRange::kMaxAccelerationSmoothFrames);
    ok = ok && readValue(e, "acceleration_cap", r.acceleration_cap, false);
    ok = ok && readValue(e, "acceleration_mult", r.acceleration_mult, true);
    ok = ok && readValue(e, "speed_vs_forward_lerp", r.speed_vs_forward_lerp, false);
    ok = ok && readValue(e, "target_forward", r.target_forward, true);
    ok = ok && readValue(e, "boost_fov_add", r.boost_fov_add, true);
    ok = ok && readValue(e, "boost_dist_add", r.boost_dist_add, true);
    ok = ok && readValue(e, "boost_fade", r.boost_fade, false);
    ok = ok && readValue(e, "fade", r.fade, false);
    ok = ok && readValue(e, "min_speed", r.min_speed, false);
    ok = ok && readValue(e, "max_speed", r.max_speed, false);
    return ok;
}
}  // namespace

bool readCameraSpeedRanges(const Settings& settings, std::vector<CameraSpeedRange>& out) {
    out.clear();
    const std::vector<Settings> entries = settings.getIndexedSettingsList("SpeedRange");
    for (size_t i = 0; i < entries.size(); ++i) {
        CameraSpeedRange range;
        if (!readSpeedRange(entries[i], range)) {
            LOG_ERROR(Log::GAMEPLAY, "camera settings: \"SpeedRange[" + std::to_string(i) +
                                         "]\" holds a value a camera cannot use; the list ends before it");
            return false;
        }
        out.push_back(range);
    }
    return true;
}

bool readCameraFixed(const Settings& settings, std::vector<CameraFixed>& out) {
    out.clear();
    const std::vector<Settings> entries = settings.getIndexedSettingsList("FixedCamera");
    for (size_t i = 0; i < entries.size(); ++i) {
        CameraFixed fixed;
        fixed.position = entries[i].getPoint3D("position", fixed.position);
        fixed.view = entries[i].getPoint3D("view", fixed.view);
        const bool ok = readValue(entries[i], "fov", fixed.fov, false) && fixed.fov <= kMaxFov &&
                        finite(fixed.position) && finite(fixed.view) &&
                        std::max({std::fabs(fixed.position.x), std::fabs(fixed.position.y),
                                  std::fabs(fixed.position.z)}) <= kLargestValue;
        if (!ok) {
            LOG_ERROR(Log::GAMEPLAY, "camera settings: \"FixedCamera[" + std::to_string(i) +
                                         "]\" holds a value a camera cannot use; the list ends before it");
            return false;
        }
        out.push_back(fixed);
    }
    return true;
}
