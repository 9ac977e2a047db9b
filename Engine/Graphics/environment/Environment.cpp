/*
 * Turns the time of day, the place and a level's sky gradient into sun angles, sky colours and
 * light colours. Update takes the time from the rhythm and, when lighting maps are asked for,
 * passes control to UpdateLightingMaps, UpdateLightCondition and calculateColors. The sun is kept
 * twice: the dynamic copy is what the calculation last gave, the static one trails it until
 * refreshStaticSun copies it over. The flags moved_ and colours_dirty_ carry pending work from the
 * setters to the next pass. Part of the state lives in the environment_values globals, so snapshot
 * and restore must carry those beside the object's own fields.
 */
#include "Graphics/environment/Environment.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Graphics/environment/CloudEntity.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"

// Set by the constructor and cleared by the destructor, so Instance() can give null before and
// after the object's life.
Environment* Environment::pInstance_ = nullptr;

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// The sun always stands where it stands on this day; only the time of day
// and the place move it.
constexpr int kSunDay = 20, kSunMonth = 4, kSunYear = 2006;
constexpr float kInitialTime = 8.0f;
// In hours, the same tenth of an hour at which shadowMapName changes its result.
constexpr float kShadowSweepStep = 0.1f;
constexpr float kBadWeatherColourStep = 0.1f;
constexpr float kShadowedLightRayLength = 200.0f;
// Compared with the squared length of the diffuse colour, which saves a square root: it stands for
// a length of 0.01.
constexpr float kBlackSunSquared = 0.0001f;
// What the dome's colour refresh is handed; it does not read it.
constexpr float kSkyColourArgument = 1.1f;
// Bad weather pulls the sky toward this grey blue, at 60 % of its strength.
const Point3D kStormGrey(0.5600f, 0.5838f, 0.6300f);
constexpr float kStormGreyStrength = 0.6f;

GraphicsEngine* graphics() { return graphics_host::graphics(); }

// Null when there is no graphics engine or when its map engine is of another type, so callers test
// the result before use.
EnvironmentMapEngine* environmentMaps() {
    GraphicsEngine* g = graphics();
    return g ? dynamic_cast<EnvironmentMapEngine*>(g->getEnvironmentMapEngine()) : nullptr;
}

ref_ptr<AbstractCamera> viewportCamera(int viewport) {
    CameraEngine* cameras = graphics_host::cameras();
    return cameras ? cameras->GetViewportCamera(viewport) : ref_ptr<AbstractCamera>();
}

// The terrain's name of the shadow map for a time of day; it changes
// whenever the time crosses a tenth of an hour.
std::string shadowMapName(float time) {
    // A time of 8.25 gives hours 8 and tenths 2, so the name ends in "8_2" and stays the same
    // until 8.3.
    const float hours = std::floor(time);
    return "dummy_shadow_maps/shadow_map_" + std::to_string(static_cast<int>(hours)) + "_" +
           std::to_string(static_cast<int>(std::floor((time - hours) * 10.0f)));
}

bool isNormalisable(const Point3D& p) { return p.x != 0.0f || p.y != 0.0f || p.z != 0.0f; }

Point3D normalised(const Point3D& p) {
    // A zero vector has no direction; it comes back unchanged instead of being divided by zero.
    if (!isNormalisable(p)) return p;
    return p / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}
}  // namespace

Environment::Environment() {
    pInstance_ = this;
    environment_values::generate_shadow_maps = false;
    sky_model_.setTurbidity(2.0f);
    rhythm_.init(nullptr);
    // Uses the default time of day to fill the sun's angles and dynamic position. It also writes
    // the dynamic direction, so the straight-down start directions have to be set after it.
    CalcSunPosition();
    sun_direction_dynamic_ = sun_direction_static_ = Point3D(0.0f, -1.0f, 0.0f);
    main_light_direction_ = previous_light_direction_ = Point3D(0.0f, -1.0f, 0.0f);
}

Environment::~Environment() {
    // An environment made later has already put itself in pInstance_; destroying the earlier one
    // must not unregister it.
    if (pInstance_ == this) pInstance_ = nullptr;
}

// ---- settings ----------------------------------------------------------------

void Environment::setEnvironmentSettings(const EnvironmentSettings& s) {
    const Point3D rgbScale(s.SkyRGBR, s.SkyRGBG, s.SkyRGBB);
    // The comparison needs the old values, so it has to stay ahead of the assignments below. A
    // difference makes UpdateLightCondition refresh the static sun and the dome's colours.
    if (!rgbScale.compare(sky_rgb_scale_) || s.SkyTurbidity != turbidity_ || s.SkyGamma != sky_gamma_ ||
        s.SkyLum != sky_luminance_) {
        colours_dirty_ = true;
    }
    sky_luminance_ = s.SkyLum;
    turbidity_ = s.SkyTurbidity;
    sky_gamma_ = s.SkyGamma;
    sky_rgb_ = s.SkyRGB;
    sky_rgb_scale_ = rgbScale;
    sun_scale_ = Point3D(s.SunScaleR, s.SunScaleG, s.SunScaleB);
    environment_values::pack_snow_amount_base = s.PackSnowAmountBase;
    environment_values::pack_snow_amount_fresh = s.PackSnowAmountFresh;
    sunrise_ = s.Sunrise;
    sunset_ = s.Sunset;
    cloud_height_ = s.CloudHeight;
    environment_values::latitude = s.Anchorage_Latitude;
    environment_values::longitude = s.Anchorage_Longtitude;
    environment_values::time_zone = s.Timezone;
    SetFogFactor(s.FogDistanceFactor);
    deferred_sun_light_ = s.DeferredSunLight;
    deferred_camera_light_ = s.DeferredCameraLight;
    deferred_directional_shadows_ = s.DeferredDirectionalShadows;
    render_sun_ = s.RenderSun;
    // Whatever value is not SKY_BOX counts as the dome. Only the mode is stored here; swapping the
    // sky entities is the work of SetSkyRenderMode.
    sky_render_mode_ = s.SkyRenderMode == SKY_BOX ? SKY_BOX : SKY_DOME;
    overwrite_particle_colours_ = s.OverwriteParticleColor;
    particle_diffuse_override_ = Point3D(s.ParticleDiffuseColorR, s.ParticleDiffuseColorG, s.ParticleDiffuseColorB);
    particle_ambient_override_ = Point3D(s.ParticleAmbientColorR, s.ParticleAmbientColorG, s.ParticleAmbientColorB);

    // The bounds go in before the time is read, and the time is read once more after the rhythm's
    // update, so the sun below is worked out from the time the rhythm ends up with.
    rhythm_.setTimeBounds(sunrise_, sunset_);
    time_of_day_ = rhythm_.getSimulatedTimeOfDay();
    rhythm_.setWeatherSeed(environment_values::latitude * 100.0f);
    rhythm_.update();
    time_of_day_ = rhythm_.getSimulatedTimeOfDay();

    // Under the dome the sun follows from the clock and place just set, and moved_ lets the next
    // lighting pass through. Under a box the clock does not place the sun, so only the gradient's
    // light colours are taken over.
    if (sky_render_mode_ == SKY_DOME) {
        CalcSunPosition();
        refreshStaticSun();
        moved_ = true;
    } else {
        calculateSkyBoxLightSetting();
    }
    if (CloudEntity* clouds = CloudEntity::current()) clouds->setCloudBaseHeight(cloud_height_);
}

// ---- snapshots ---------------------------------------------------------------

Environment::Snapshot Environment::snapshot() const {
    Snapshot s;
    // Slices on purpose: only the EnvironmentState part is copied. A value added to that class is
    // thus kept without further work, while a new global in environment_values needs its own line
    // here and in restore.
    s.state = *this;
    s.latitude = environment_values::latitude;
    s.longitude = environment_values::longitude;
    s.time_zone = environment_values::time_zone;
    s.pack_snow_amount_base = environment_values::pack_snow_amount_base;
    s.pack_snow_amount_fresh = environment_values::pack_snow_amount_fresh;
    s.sun_overlay = environment_values::sun_overlay;
    s.generate_shadow_maps = environment_values::generate_shadow_maps;
    s.last_shadow_map_name = environment_values::last_shadow_map_name;
    s.last_bad_weather_factor = environment_values::last_bad_weather_factor;
    // The ref_ptr holds a reference, so the texture outlives a level that replaces it for as long
    // as the snapshot exists.
    if (Effect::Tools()) s.cube_map = Effect::Tools()->getEnvironmentCubeMap();
    if (EnvironmentMapEngine* maps = environmentMaps()) s.environment_map_list = maps->getEnvironmentMapListFilename();
    return s;
}

void Environment::restore(const Snapshot& s) {
    // Read before the assignment below overwrites it; it tells afterwards whether the sky entity
    // has to be swapped.
    const ESkyRenderMode mode = sky_render_mode_;
    // Replaces the base part alone. before_level_ lies in the derived class and stays untouched,
    // which matters because endLevelWeather passes that very snapshot in by reference.
    static_cast<EnvironmentState&>(*this) = s.state;
    environment_values::latitude = s.latitude;
    environment_values::longitude = s.longitude;
    environment_values::time_zone = s.time_zone;
    environment_values::pack_snow_amount_base = s.pack_snow_amount_base;
    environment_values::pack_snow_amount_fresh = s.pack_snow_amount_fresh;
    environment_values::sun_overlay = s.sun_overlay;
    environment_values::generate_shadow_maps = s.generate_shadow_maps;
    environment_values::last_shadow_map_name = s.last_shadow_map_name;
    environment_values::last_bad_weather_factor = s.last_bad_weather_factor;
    if (Effect::Tools()) Effect::Tools()->setEnvironmentCubeMap(s.cube_map);
    if (EnvironmentMapEngine* maps = environmentMaps()) {
        // An unchanged list is left alone, which spares reloading its items. An empty name has no
        // file to load, so the items are cleared instead.
        if (maps->getEnvironmentMapListFilename() != s.environment_map_list) {
            if (s.environment_map_list.empty()) {
                maps->setEnvironmentMapListFilename(std::string());
                maps->clearEnvironmentMapItems();
            } else {
                maps->loadEnvironmentMapItems(s.environment_map_list);
            }
        }
    }
    // The level's weather may have swapped the dome for a box.
    if (sky_render_mode_ != mode) SetSkyRenderMode(sky_render_mode_);
    if (CloudEntity* clouds = CloudEntity::current()) clouds->setCloudBaseHeight(cloud_height_);
    sky_model_.setTurbidity(turbidity_);
    // The dome keeps the colours it was last given (the level's) until the lighting is worked out again, which
    // the front end never asks for: it is given those of the restored values now.
    if (Sky::SkyDome* dome = Sky::SkyDome::current()) {
        // Comes after the fields, globals and turbidity are back, since the colours are to be
        // those of the restored values; the upload then hands over what the update worked out.
        dome->updateSkyColors(kSkyColourArgument);
        dome->uploadSkyColors(kSkyColourArgument);
    }
}

void Environment::beginLevelWeather() {
    if (!before_level_) before_level_ = snapshot();
}

void Environment::endLevelWeather() {
    if (!before_level_) return;
    restore(*before_level_);
    // Dropped only after restore has finished reading it. From then on the next beginLevelWeather
    // takes a fresh snapshot.
    before_level_.reset();
}

// ---- updates -----------------------------------------------------------------

void Environment::Update(bool updateLightingMaps) {
    // The camera is held for the whole update, so it cannot go away during it.
    const int job = Effect::Tools() ? Effect::Tools()->getCurrentJobIndex() : 0;
    // The viewport is chosen by the effects' current job index, or is 0 when there are no effect
    // tools.
    ref_ptr<AbstractCamera> camera = viewportCamera(job);
    if (!camera) {
        // A level's weather is often loaded before its camera exists: the sun's
        // colours wait for the first update that has one, else they stay black.
        if (updateLightingMaps) lighting_maps_pending_ = true;
        return;
    }

    if (EnvironmentMapEngine* maps = environmentMaps()) maps->setNextCubeMapOnTrack(camera->getPosition());
    if (GraphicsEngine* g = graphics()) {
        if (Scene3D* scene = g->getScene3D()) {
            // This runs before the box's sun is read further down, so the scene gets the static
            // direction as the previous work left it.
            scene->setGlobalLightDir(sun_direction_static_);
            scene->enableGlobalShadowMap(diffuse_colour_.x * diffuse_colour_.x + diffuse_colour_.y * diffuse_colour_.y +
                                             diffuse_colour_.z * diffuse_colour_.z >=
                                         kBlackSunSquared);
        }
    }

    rhythm_.update();
    // Has to be tested before the next line stores the new time, else a difference would never be
    // seen.
    if (time_of_day_ != rhythm_.getSimulatedTimeOfDay()) moved_ = true;
    time_of_day_ = rhythm_.getSimulatedTimeOfDay();

    // In sky box mode the box's own sun lights the scene; without a box the
    // last sun stays.
    if (sky_render_mode_ == SKY_BOX) {
        if (const Sky::SkyBox* box = Sky::SkyBox::current()) {
            // The sun's angles too, which decide whether the sun is drawn and how it shines.
            sun_angles_.theta = box->getSunTheta();
            sun_angles_.phi = box->getSunPhi();
            sun_direction_dynamic_ = box->getSunDirection();
            sun_position_dynamic_ = box->getSunPosition();
            // Compared first, so that a box whose sun stands still does not set moved_ and force
            // the lighting to be worked out at each pass.
            if (!sun_direction_static_.compare(sun_direction_dynamic_)) {
                sun_direction_static_ = sun_direction_dynamic_;
                moved_ = true;
            }
            if (!sun_position_static_.compare(sun_position_dynamic_)) {
                sun_position_static_ = sun_position_dynamic_;
                moved_ = true;
            }
        }
    }

    // A fixed horizontal direction of length 1, since the squares of sine and cosine add up to 1.
    // GetWindVector gives it strength, from 0.2 in fair weather to 1 in the worst.
    wind_ = Point3D(std::sin(1.0f), 0.0f, std::cos(1.0f));

    // Keeps the division by the time of day below away from zero; at midnight the light values and
    // directions simply stay.
    if (time_of_day_ > 0.0f) {
        // The order makes the main light lag: it takes the static direction stored by the previous
        // update, and only then is the current one stored for the next.
        main_light_direction_ = previous_light_direction_;
        previous_light_direction_ = sun_direction_static_;
        // Early in the day the weight would pass 1 and overshoot the target.
        const float weight = std::clamp(1.0f / time_of_day_, 0.0f, 1.0f);
        // At 8 o'clock the weight is 1 / 8 = 0.125, so a scale of 1 with a target of 0.2 becomes
        // 0.875 + 0.025 = 0.9. The target then falls back to 1, so a caller who wants to hold
        // another value must set it before each update.
        light_scale_ = light_scale_ * (1.0f - weight) + light_scale_target_ * weight;
        light_scale_target_ = 1.0f;
        light_saturation_ = light_saturation_ * (1.0f - weight) + light_saturation_target_ * weight;
        light_saturation_target_ = 1.0f;
    }
    // A value that is not finite would feed itself into each later blend and never recover, so it
    // starts again from 1.
    if (!std::isfinite(light_scale_)) light_scale_ = 1.0f;
    if (!std::isfinite(light_saturation_) || std::isnan(sky_gamma_) || std::isnan(sky_rgb_) ||
        std::isnan(sky_luminance_)) {
        light_saturation_ = 1.0f;
    }

    sky_model_.setTurbidity(turbidity_);
    // A request put off for want of a camera is honoured here even if this call did not ask for
    // the maps.
    if (updateLightingMaps || lighting_maps_pending_) {
        lighting_maps_pending_ = false;
        UpdateLightingMaps();
    }
}

void Environment::UpdateLightingMaps() {
    if (environment_values::generate_shadow_maps) {
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
            // Walks the whole day, recreating the terrain's normal map for each sun position. The
            // end lies one step past sunset, so rounding in the repeated addition cannot drop the
            // last stretch.
            for (float t = sunrise_; t <= sunset_ + kShadowSweepStep; t += kShadowSweepStep) {
                // CalcSunPosition reads the time from this member, so the sweep has to overwrite
                // it; the next Update takes the time from the rhythm again.
                time_of_day_ = t;
                CalcSunPosition();
                refreshStaticSun();
                terrain->recreateNormalMap();
            }
        }
        // The request is good for one pass and is used up even when there is no terrain.
        environment_values::generate_shadow_maps = false;
    }
    // colours_dirty_ alone does not get past this test: a changed colour setting waits until the
    // time or sun moves, or until continuous updates are on.
    if (!moved_ && !continuous_color_update_) return;
    UpdateLightCondition();
    // calculateColors has just dimmed sun and ambient light by the night share. Under a box they
    // are taken from the gradient once more, which undoes that dimming.
    if (sky_render_mode_ == SKY_BOX) calculateSkyBoxLightSetting();
    moved_ = false;
}

void Environment::UpdateLightCondition() {
    // Under a sky box the box's own sun lights the scene: the clock moves only the dome's.
    if (sky_render_mode_ == SKY_DOME) CalcSunPosition();
    setParameter(kTurbidityParameter, sky_model_.turbidity);
    if (viewportCamera(0)) update();

    const std::string name = shadowMapName(time_of_day_);
    // The name changes every six minutes of the day, so the costly steps run at that pace and the
    // static sun moves in jumps while the dynamic one moves at each pass. This branch also covers
    // dirty colours, hence the cleared flag.
    if (name != environment_values::last_shadow_map_name) {
        refreshStaticSun();
        environment_values::last_shadow_map_name = name;
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
            terrain->updateTerrainShadowMap(terrain->getBound(), false);
            environment_values::last_bad_weather_factor = bad_weather_factor_;
        }
        if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->updateSkyColors(kSkyColourArgument);
        colours_dirty_ = false;
    } else if (std::fabs(environment_values::last_bad_weather_factor - bad_weather_factor_) > kBadWeatherColourStep) {
        environment_values::last_bad_weather_factor = bad_weather_factor_;
        if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->updateSkyColors(kSkyColourArgument);
    } else if (colours_dirty_ || continuous_color_update_) {
        refreshStaticSun();
        if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->updateSkyColors(kSkyColourArgument);
        colours_dirty_ = false;
    }
    // Runs whichever branch was taken, or none. It precedes calculateColors, which asks the dome
    // for its average colour.
    if (Sky::SkyDome* dome = Sky::SkyDome::current()) dome->uploadSkyColors(kSkyColourArgument);
    calculateColors();
}

// Serves the dome as well, through calculateColors. It overwrites the tint, camera light and
// bright diffuse colours, so values given through their setters last only until the next call.
void Environment::calculateSkyBoxLightSetting() {
    const SimpleSkyGradient& g = sky_gradient_;
    diffuse_colour_ = g.getSunCol() * g.getSunColMult();
    ambient_colour_ = g.getAmbientCol() * g.getAmbientColMult();
    ambient_tint_ = g.getAmbientColTint();
    camera_light_colour_ = g.getCameraLightCol() * g.getCameraLightColMult();
    diffuse_bright_colour_ = g.getDiffuseBrightCol() * g.getDiffuseBrightColMult();
    sun_flare_colour_ = g.getSunFlareCol() * g.getSunFlareColMult();
}

void Environment::calculateColors() {
    const float theta = sun_angles_.theta, phi = sun_angles_.phi;
    // The horizon opposite the sun: half a turn is added and wrapped below a full one, so an
    // azimuth of 4.0 becomes 7.14 and then 0.86.
    const Point3D horizon = skyColour(kLowestLightTheta, std::fmod(phi + kPi, kTwoPi));
    horizon_colour_ = RGB_float{horizon.x, horizon.y, horizon.z};
    sun_sky_colour_ = skyColour(theta, phi);
    sun_side_horizon_colour_ = skyColour(kSunSideHorizonTheta, phi);
    zenith_colour_ = skyColour(0.0f, 0.0f);
    const Sky::SkyDome* dome = Sky::SkyDome::current();
    // Without a dome to average, the mean of zenith, sun-side horizon and far horizon stands in,
    // so those three must be worked out first.
    ambient_sky_colour_ =
        dome ? dome->getAverageSkyColor() : (zenith_colour_ + sun_side_horizon_colour_ + horizon) / 3.0f;
    // Writes the full daylight colours anew, which is why the dimming below does not pile up from
    // one pass to the next.
    calculateSkyBoxLightSetting();
    // The gradient's sun and ambient are the day's; after sunset the ground dims with the dome, else it stays lit
    // as by day under a dark sky.
    const float share = GetSkyNightShare();
    diffuse_colour_ = diffuse_colour_ * share;
    ambient_colour_ = ambient_colour_ * share;
}

void Environment::CalcSunPosition() {
    // Splits the decimal hours: 8.375 gives 8 hours, 22.5 minutes, and so 22 minutes and 30
    // seconds.
    const float hours = std::floor(time_of_day_);
    const float minutesFull = (time_of_day_ - hours) * 60.0f;
    const float minutes = std::floor(minutesFull);
    const float seconds = std::floor((minutesFull - minutes) * 60.0f);
    // The calculation takes whole hours: 5.5 becomes 5 and -9.5 becomes -9. A zone that is not
    // finite is passed as 0, because converting it to int would be undefined.
    const float zone = std::trunc(environment_values::time_zone);
    // A place or time the calculation refuses leaves the sun where it was.
    sun_angles_.calculate(kSunDay, kSunMonth, kSunYear, static_cast<int>(hours), static_cast<int>(minutes),
                          static_cast<int>(seconds), std::isfinite(zone) ? static_cast<int>(zone) : 0,
                          environment_values::latitude, environment_values::longitude);
    const float theta = sun_angles_.theta, phi = sun_angles_.phi;
    sky_model_.setSunAngles(theta, phi);
    // Spherical to Cartesian with y up: at theta 0 and no height offset the sun stands at (0, r,
    // 0), straight overhead.
    const float r = sun_distance_, h = sun_height_offset_;
    sun_position_dynamic_ =
        Point3D(std::cos(phi) * std::sin(theta) * r, std::cos(theta) * r + h, std::sin(phi) * std::sin(theta) * r);
    // Only the direction is held above the horizon; the position above uses the true theta and
    // does set. With theta 2.0 and no height offset the light still falls slightly downward, with
    // y about -0.017.
    const float lit = std::min(theta, kLowestLightTheta);
    sun_direction_dynamic_ = normalised(
        Point3D(-std::cos(phi) * std::sin(lit) * r, h - std::cos(lit) * r, -std::sin(phi) * std::sin(lit) * r));
}

void Environment::refreshStaticSun() {
    sun_direction_static_ = sun_direction_dynamic_;
    sun_position_static_ = sun_position_dynamic_;
}

void Environment::SetTurbidity(float turbidity) {
    turbidity_ = turbidity;
    // The model is set too, because UpdateLightCondition hands on the model's turbidity, not the
    // field's.
    sky_model_.setTurbidity(turbidity);
}

// ---- sky colours ---------------------------------------------------------------

void Environment::GetSkyColorNoNightScale(float theta, float phi, float& r, float& g, float& b) const {
    Point3D colour;
    // Uses the dynamic sun, so sky colours queried here do not wait for the static sun's jumps.
    sky_gradient_.getSkyColor(colour, sun_direction_dynamic_, theta, phi);
    r = colour.x;
    g = colour.y;
    b = colour.z;
}

void Environment::applyWeatherGrey(float& r, float& g, float& b) const {
    const float w = bad_weather_factor_;
    // The mean has to be taken before a channel changes. With a factor of 1, (1, 0.5, 0) has mean
    // 0.5 and becomes about (0.480, 0.5, 0.540), then, pulled 60 % toward the storm grey, about
    // (0.528, 0.550, 0.594). A factor of 0 changes nothing.
    const float a = (r + g + b) / 3.0f;
    r += (0.9592f * a - r) * w;
    g += (a - g) * w;
    b += (1.0791f * a - b) * w;
    const float grey = kStormGreyStrength * w;
    r += (kStormGrey.x - r) * grey;
    g += (kStormGrey.y - g) * grey;
    b += (kStormGrey.z - b) * grey;
}

void Environment::applyNightDarkening(float& r, float& g, float& b) const {
    // After sunset red and blue trade places and all three dim, green fastest.
    const float f = getNightScale();
    const float n = getNightFactor();
    if (f < 0.999f) {
        // Both new values are worked out before either is stored, since each needs the other's old
        // one. With f = 0 and n = 1, (0.4, 0.5, 0.8) swaps to red 0.56 and blue 0.4, and the
        // divisors 16, 20 and 14 leave about (0.035, 0.025, 0.029).
        const float r1 = 0.7f * b + (r - 0.7f * b) * f;
        const float b1 = r + (b - r) * f;
        r = r1 / (15.0f * n + 1.0f);
        g = g / (19.0f * n + 1.0f);
        b = b1 / (13.0f * n + 1.0f);
    }
}

void Environment::ApplyNightScale(float& r, float& g, float& b) const {
    // The greying must come first: it pulls toward a fixed daytime grey, which would light up a
    // sky that had already been darkened.
    applyWeatherGrey(r, g, b);
    applyNightDarkening(r, g, b);
}

float Environment::GetSkyNightShare() const {
    Point3D day;
    GetSkyColorNoNightScale(kLowestLightTheta, sun_angles_.phi, day.x, day.y, day.z);
    applyWeatherGrey(day.x, day.y, day.z);
    // Starts from the greyed colour, so the ratio below measures the night alone and bad weather
    // does not count as darkness.
    Point3D night = day;
    applyNightDarkening(night.x, night.y, night.z);
    const auto luminance = [](const Point3D& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; };
    const float lit = luminance(day);
    // A black or broken gradient has no brightness to lose: what it lights keeps its own.
    if (!(lit > 0.0f) || !std::isfinite(lit)) return 1.0f;
    const float share = luminance(night) / lit;
    // The clamp is needed because trading blue for red can raise the luminance, red weighing more;
    // the share may dim light but never strengthen it.
    return std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 1.0f;
}

void Environment::GetSkyColor(float theta, float phi, float& r, float& g, float& b) const {
    GetSkyColorNoNightScale(theta, phi, r, g, b);
    ApplyNightScale(r, g, b);
}

RGB_float Environment::GetSkyColor(float theta, float phi) const {
    RGB_float c;
    GetSkyColor(theta, phi, c.r, c.g, c.b);
    return c;
}

Point3D Environment::skyColour(float theta, float phi) const {
    Point3D c;
    GetSkyColor(theta, phi, c.x, c.y, c.z);
    return c;
}

// ---- time, light and switches ----------------------------------------------------

void Environment::GetTime(int& hours, int& minutes) const {
    const float whole = std::floor(time_of_day_);
    hours = static_cast<int>(whole);
    // Cut off, not rounded, so the minutes never show 60: 8.375 reads as 8:22.
    minutes = static_cast<int>((time_of_day_ - whole) * 60.0f);
}

void Environment::GetTime(int& hourTens, int& hourUnits, int& minuteTens, int& minuteUnits) const {
    int hours = 0, minutes = 0;
    GetTime(hours, minutes);
    // One digit for each place of a clock display: 14:07 gives 1, 4, 0 and 7.
    hourTens = hours / 10;
    hourUnits = hours % 10;
    minuteTens = minutes / 10;
    minuteUnits = minutes % 10;
}

void Environment::SetColorCorrection(float gamma, float rgb, float luminance) {
    // Gamma is compared before it is overwritten; the shorter overload does the same for the
    // luminance.
    if (gamma != sky_gamma_) colours_dirty_ = true;
    sky_gamma_ = gamma;
    SetColorCorrection(rgb, luminance);
}

void Environment::SetColorCorrection(float rgb, float luminance) {
    if (luminance != sky_luminance_) colours_dirty_ = true;
    sky_rgb_ = rgb;
    sky_luminance_ = luminance;
}

void Environment::GetColorCorrection(float& gamma, float& rgb, float& luminance) const {
    gamma = sky_gamma_;
    rgb = sky_rgb_;
    luminance = sky_luminance_;
}

void Environment::SetLightScale(float scale) {
    if (std::isfinite(scale)) light_scale_target_ = scale;
}

void Environment::SetLightScaleAbs(float scale) {
    if (!std::isfinite(scale)) return;
    // With value and target equal, the next blend changes nothing; after that the value drifts
    // back to 1. Set to 0.2 at 8 o'clock, it is 0.2 after one update and 0.3 after the second.
    light_scale_target_ = light_scale_ = scale;
}

void Environment::SetLightSaturate(float saturation) {
    if (std::isfinite(saturation)) light_saturation_target_ = saturation;
}

void Environment::SetLightSaturateAbs(float saturation) {
    if (!std::isfinite(saturation)) return;
    light_saturation_target_ = light_saturation_ = saturation;
}

void Environment::setBadWeatherFactor(float factor) {
    bad_weather_factor_raw_ = factor;
    // NaN is tested apart because std::clamp would let it through. A factor of 1.7 is kept raw as
    // 1.7 and used as 1.
    bad_weather_factor_ = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 1.0f);
}

void Environment::SetSkyRenderMode(ESkyRenderMode mode) {
    sky_render_mode_ = mode;
    // The mode is already stored, so it holds even when there is no running graphics host to carry
    // entities.
    if (!graphics_host::running()) return;
    const char* wanted = mode == SKY_BOX ? "SkyBox" : "SkyDome";
    const char* other = mode == SKY_BOX ? "SkyDome" : "SkyBox";
    // The old sky goes before the new one is added, so the two do not exist side by side. A sky
    // already present is not added twice, and a failed addition is logged without stopping the
    // rest.
    if (graphics_host::entity(other)) graphics_host::removeEntity(other);
    if (!graphics_host::entity(wanted) && !graphics_host::addEntityByName(wanted)) {
        LOG_ERROR(Log::NO_NAME, std::string("the sky cannot be drawn: no entity type \"") + wanted + "\" is known");
    }
    if (mode != SKY_BOX && !graphics_host::addEntityByName("CloudEntity")) {
        LOG_ERROR(Log::NO_NAME, "the clouds cannot be drawn: no entity type \"CloudEntity\" is known");
    }
}

Point3D Environment::getShadowedLightValueAtPosition(const Point3D& position, const Point3D& normal) const {
    const Point3D& sun = sun_direction_dynamic_;
    const float d = normal.x * sun.x + normal.y * sun.y + normal.z * sun.z;
    if (d < 0.0f) return ambient_colour_;
    PhysicEngine* physics = graphics_host::physics();
    Point3D hit;
    // Without a physics engine no ray can be cast, and the point counts as unblocked.
    if (physics && physics->rayCastClosestShape(position, sun, kShadowedLightRayLength, hit)) return ambient_colour_;
    return ambient_colour_ + diffuse_colour_ * d;
}
