// The level's time of day, the sun and the light it gives: the sun's angles,
// position and light direction from a place and a time, the sky colours of
// any view direction from the level's sky gradient, darkened for night and
// greyed for bad weather, and the light colours, wind, fog and switches the
// renderer's techniques read. One exists from the engine's start-up to its
// shutdown; weather files apply new settings to it.
#pragma once

#include <optional>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Renderer/GlobalIlluminationObject.h"
#include "Graphics/environment/EnvironmentSettings.h"
#include "Graphics/environment/SimpleSkyGradient.h"
#include "Graphics/environment/SkyModel.h"
#include "Graphics/environment/SolarPosition.h"
#include "Graphics/environment/WeatherRythm.h"
#include "Graphics/gfx/Atmosphere.h"

struct RGB_float {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// The environment's own values: what a weather file, the clock and the updates change. A copy is what a level's
// load keeps, to put the front end's sky and light back when the level goes.
class EnvironmentState : public Atmosphere {
public:
    enum ESkyRenderMode { SKY_BOX = 0, SKY_DOME = 1 };
    static constexpr float kDefaultSunDistance = 4900.0f;

protected:
    SunAngles sun_angles_;
    SkyModel sky_model_;
    SimpleSkyGradient sky_gradient_;
    WeatherRythm rhythm_;
    GlobalIlluminationObject local_illumination_;

    std::string last_weather_file_;
    std::string cube_map_path_;
    bool rebuild_foliage_lighting_ = false;
    // The last weather file's, written back when the file is saved.
    float fresh_snow_amount_ = 0.2f;
    float time_of_day_ = 8.0f;
    Point3D sun_position_dynamic_{0.0f, 0.0f, 0.0f};
    Point3D sun_position_static_{0.0f, 0.0f, 0.0f};
    Point3D sun_direction_dynamic_{0.0f, -1.0f, 0.0f};
    Point3D sun_direction_static_{0.0f, -1.0f, 0.0f};
    float sun_distance_ = kDefaultSunDistance;
    float sun_height_offset_ = 0.0f;
    float sky_gamma_ = 1.0f;
    float sky_rgb_ = 1.0f;
    float sky_luminance_ = 30.0f;
    Point3D sky_rgb_scale_{1.0f, 1.0f, 1.0f};
    Point3D sun_scale_{1.0f, 1.0f, 1.0f};
    Point3D sun_sky_colour_{0.0f, 0.0f, 0.0f};
    Point3D sun_side_horizon_colour_{0.0f, 0.0f, 0.0f};
    Point3D zenith_colour_{0.0f, 0.0f, 0.0f};
    RGB_float horizon_colour_;
    Point3D ambient_sky_colour_{0.0f, 0.0f, 0.0f};
    Point3D diffuse_colour_{0.0f, 0.0f, 0.0f};
    Point3D ambient_colour_{0.0f, 0.0f, 0.0f};
    float cloud_height_ = 1300.0f;
    float turbidity_ = 2.0f;
    float fog_factor_ = 0.0f;
    float bad_weather_factor_ = 0.0f;
    float bad_weather_factor_raw_ = 0.0f;
    bool continuous_color_update_ = false;
    float sunrise_ = 0.0f;
    float sunset_ = 24.0f;
    Point3D main_light_direction_{0.0f, -1.0f, 0.0f};
    Point3D previous_light_direction_{0.0f, -1.0f, 0.0f};
    float light_scale_ = 1.0f;
    float light_scale_target_ = 1.0f;
    float light_saturation_ = 1.0f;
    float light_saturation_target_ = 1.0f;
    Point3D wind_{0.0f, 0.0f, 0.0f};
    bool moved_ = true;
    bool colours_dirty_ = true;
    // Lighting maps asked for while there was no camera to update with.
    bool lighting_maps_pending_ = false;
    ESkyRenderMode sky_render_mode_ = SKY_DOME;
    Point3D ambient_tint_{1.0f, 0.8f, 0.5f};
    Point3D camera_light_colour_{0.5f, 0.5f, 0.5f};
    Point3D diffuse_bright_colour_{1.0f, 1.0f, 1.0f};
    bool deferred_sun_light_ = false;
    bool deferred_camera_light_ = false;
    bool deferred_directional_shadows_ = true;
    bool overwrite_particle_colours_ = false;
    Point3D particle_diffuse_override_{1.0f, 1.0f, 1.0f};
    Point3D particle_ambient_override_{1.0f, 1.0f, 1.0f};
    Point3D sun_flare_colour_{2.5f, 1.4f, 1.0f};
    bool render_sun_ = true;
};

class Environment : public EnvironmentState {
public:
    // Below the horizon the light still comes from 1 degree above it.
    static constexpr float kLowestLightTheta = 1.553343f;
    static constexpr float kSunSideHorizonTheta = 1.4835299f;

    Environment();
    virtual ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    static Environment* pInstance_;
    // The one environment, or null before the engine made it.
    static Environment* Instance() { return pInstance_; }
    static Environment* InstancePtr() { return pInstance_; }
    Atmosphere* getAtmosphere() { return this; }
    SimpleSkyGradient& getSkyGradient() { return sky_gradient_; }
    const SimpleSkyGradient& getSkyGradient() const { return sky_gradient_; }
    WeatherRythm& getWeatherRythm() { return rhythm_; }
    SkyModel& getSkyModel() { return sky_model_; }
    const GlobalIlluminationObject& GetLocalIllumination() const { return local_illumination_; }

    // ---- settings and weather files -----------------------------------------
    void setEnvironmentSettings(const EnvironmentSettings& settings);
    // The record applied, or the default one when the file was unreadable
    // (then only the rhythm's time of day moves, to 13 within its bounds).
    EnvironmentSettings loadWeatherFile(const std::string& path);
    // Only where the path maps to a native file; the old file is replaced
    // only once the new one is written whole.
    bool saveWeatherFile(const std::string& path);
    // All a level's weather changes: the environment's values, the globals the techniques read beside them, the
    // effects' cube map and the environment map list.
    struct Snapshot {
        EnvironmentState state;
        float latitude = 0.0f;
        float longitude = 0.0f;
        float time_zone = 0.0f;
        float pack_snow_amount_base = 0.0f;
        float pack_snow_amount_fresh = 0.0f;
        float sun_overlay = 1.0f;
        bool generate_shadow_maps = false;
        std::string last_shadow_map_name;
        float last_bad_weather_factor = 0.0f;
        ref_ptr<Texture> cube_map;
        std::string environment_map_list;
    };
    Snapshot snapshot() const;
    // Puts everything back as it was when the snapshot was taken: the sky entity of its render mode, the clouds'
    // height and the dome's colours too.
    void restore(const Snapshot& snapshot);
    // A level's load keeps the environment as it was before the level's weather (a load that follows another
    // without an unload keeps the first one's); its unload puts it back. Without a kept one the end does nothing.
    void beginLevelWeather();
    void endLevelWeather();
    bool holdsLevelSnapshot() const { return before_level_.has_value(); }
    // "Invalid" loads nothing; a name that would leave the media folder is
    // refused and logged.
    void loadCubeMap(const std::string& path);
    const std::string& getLastLoadedWeatherSettingsPath() const { return last_weather_file_; }
    const std::string& getCubeMapPath() const { return cube_map_path_; }
    bool getRebuildFoliageLighting() const { return rebuild_foliage_lighting_; }
    // Installed by the foliage library, which the environment cannot see.
    static inline void (*rebuild_foliage_lighting_hook_)() = nullptr;
    // The largest weather file read; a larger one counts as unreadable.
    static constexpr uint64_t kMaxWeatherFileBytes = 256 * 1024;

    // ---- updates ------------------------------------------------------------
    // Without a viewport camera nothing is updated; lighting maps asked for then
    // are worked out at the first update that has a camera.
    void Update(bool updateLightingMaps);
    void UpdateLightingMaps();
    void UpdateLightCondition();
    void calculateSkyBoxLightSetting();

    // ---- sky colours (theta from the zenith, phi the azimuth; radians) ------
    void GetSkyColorNoNightScale(float theta, float phi, float& r, float& g, float& b) const;
    void ApplyNightScale(float& r, float& g, float& b) const;
    // How much of its daylight brightness the night has taken from the sky: the luminance of the horizon's colour
    // after the night darkening over its luminance before it (the weather's greying applied to both). 1 while the
    // sun is up; what the sky lights (clouds, the sea) is dimmed by it, so it keeps to the sky's brightness at dusk.
    float GetSkyNightShare() const;
    void GetSkyColor(float theta, float phi, float& r, float& g, float& b) const;
    RGB_float GetSkyColor(float theta, float phi) const;
    void GetHorizontColor(RGB_float& colour) const { colour = horizon_colour_; }
    void SetHorizontColor(RGB_float colour) { horizon_colour_ = colour; }
    const Point3D& GetSunSkyColor() const { return sun_sky_colour_; }
    const Point3D& GetSunSideHorizonColor() const { return sun_side_horizon_colour_; }
    const Point3D& GetZenithColor() const { return zenith_colour_; }
    const Point3D& GetAmbientSkyColor() const { return ambient_sky_colour_; }

    // ---- time and sun -------------------------------------------------------
    float GetTime() const { return time_of_day_; }
    void GetTime(int& hours, int& minutes) const;
    void GetTime(int& hourTens, int& hourUnits, int& minuteTens, int& minuteUnits) const;
    void GetSunAngles(float& theta, float& phi) const {
        theta = sun_angles_.theta;
        phi = sun_angles_.phi;
    }
    const Point3D& GetSunPositionDynamic() const { return sun_position_dynamic_; }
    const Point3D& GetSunPositionStatic() const { return sun_position_static_; }
    const Point3D& GetSunLightDirectionDynamic() const { return sun_direction_dynamic_; }
    const Point3D& GetSunLightDirectionStatic() const { return sun_direction_static_; }
    const Point3D& GetMainLightDirection() const { return main_light_direction_; }
    bool RenderSun() const { return render_sun_; }
    void setRenderSun(bool on) { render_sun_ = on; }

    // ---- colours ------------------------------------------------------------
    const Point3D& GetDiffuseColor() const { return diffuse_colour_; }
    const Point3D& GetAmbientColor() const { return ambient_colour_; }
    Point3D GetAmbientColor(float, float) const { return ambient_colour_; }
    const Point3D& GetSunFlareColor() const { return sun_flare_colour_; }
    const Point3D& GetAmbientColorTint() const { return ambient_tint_; }
    void setAmbientColorTint(const Point3D& tint) { ambient_tint_ = tint; }
    const Point3D& GetCameraLightColor() const { return camera_light_colour_; }
    void setCameraLightColor(const Point3D& colour) { camera_light_colour_ = colour; }
    const Point3D& GetDiffuseBrightColor() const { return diffuse_bright_colour_; }
    void setDiffuseBrightColor(const Point3D& colour) { diffuse_bright_colour_ = colour; }
    const Point3D& getParticleDiffuseColor() const {
        return overwrite_particle_colours_ ? particle_diffuse_override_ : diffuse_colour_;
    }
    const Point3D& getParticleAmbientColor() const {
        return overwrite_particle_colours_ ? particle_ambient_override_ : ambient_colour_;
    }
    bool getOverwriteParticleColors() const { return overwrite_particle_colours_; }
    void setOverwriteParticleColors(bool on) { overwrite_particle_colours_ = on; }
    const Point3D& getOverwriteParticleDiffuseColor() const { return particle_diffuse_override_; }
    void setOverwriteParticleDiffuseColor(const Point3D& colour) { particle_diffuse_override_ = colour; }
    const Point3D& getOverwriteParticleAmbientColor() const { return particle_ambient_override_; }
    void setOverwriteParticleAmbientColor(const Point3D& colour) { particle_ambient_override_ = colour; }
    void SetColorCorrection(float gamma, float rgb, float luminance);
    void SetColorCorrection(float rgb, float luminance);
    void GetColorCorrection(float& gamma, float& rgb, float& luminance) const;

    // ---- light, weather and switches ----------------------------------------
    // Targets last one frame update; a weight outside 0..1 or a value that is
    // not finite is not taken.
    void SetLightScale(float scale);
    void SetLightScaleAbs(float scale);
    void SetLightSaturate(float saturation);
    void SetLightSaturateAbs(float saturation);
    float GetLightScale() const { return light_scale_; }
    float GetLightSaturate() const { return light_saturation_; }
    // The raw factor is kept; the factor itself is clamped to 0..1 (a NaN
    // counts as fair weather).
    void setBadWeatherFactor(float factor);
    float GetBadWeatherFactor() const { return bad_weather_factor_; }
    float getBadWeatherFactor() const { return bad_weather_factor_; }
    float GetBadWeatherFactorUnscale() const { return bad_weather_factor_raw_; }
    float GetFogFactor() const { return fog_factor_; }
    float GetTurbidity() const { return turbidity_; }
    float GetCloudHeight() const { return cloud_height_; }
    Point3D GetWindVector() const { return wind_ * (0.2f + 0.8f * bad_weather_factor_); }
    void setUpdateWeather(bool update) { rhythm_.doUpdateTime(update); }
    void setContinuousColorUpdate(bool update) { continuous_color_update_ = update; }
    void setGenerateShadowMaps(bool generate) { environment_values::generate_shadow_maps = generate; }
    bool getDeferredSunLightEnabled() const { return deferred_sun_light_; }
    bool getDeferredCameraLightEnabled() const { return deferred_camera_light_; }
    bool getDeferredDirectionalShadowsEnabled() const { return deferred_directional_shadows_; }
    void setDeferredSunLightEnabled(bool on) { deferred_sun_light_ = on; }
    void setDeferredCameraLightEnabled(bool on) { deferred_camera_light_ = on; }
    void setDeferredDirectionalShadowsEnabled(bool on) { deferred_directional_shadows_ = on; }
    ESkyRenderMode GetSkyRenderMode() const { return sky_render_mode_; }
    // Makes the entity of the mode exist (through the entity factory) and
    // removes the other one.
    void SetSkyRenderMode(ESkyRenderMode mode);

    // ---- light queries ------------------------------------------------------
    bool isPositionInShadow(const Point3D&) const { return false; }
    Point3D getShadowedLightValueAtPosition(const Point3D& position, const Point3D& normal) const;

    // ---- seams for tools and tests that light a scene by hand ----------------
    void SetDiffuseColor(const Point3D& colour) { diffuse_colour_ = colour; }
    void SetAmbientColor(const Point3D& colour) { ambient_colour_ = colour; }
    void SetSunAngles(float theta, float phi) {
        sun_angles_.theta = theta;
        sun_angles_.phi = phi;
    }
    void SetSunLightDirectionDynamic(const Point3D& d) { sun_direction_dynamic_ = d; }
    void SetSunLightDirectionStatic(const Point3D& d) { sun_direction_static_ = d; }
    void SetTurbidity(float turbidity);
    bool isMoved() const { return moved_; }
    bool areColorsDirty() const { return colours_dirty_; }

private:
    void calculateColors();
    void CalcSunPosition();
    void SetFogFactor(float factor) { fog_factor_ = factor; }
    // The static sun takes the dynamic one's place.
    void refreshStaticSun();
    Point3D skyColour(float theta, float phi) const;
    // The two steps of `ApplyNightScale`: bad weather's greying, then the night's darkening.
    void applyWeatherGrey(float& r, float& g, float& b) const;
    void applyNightDarkening(float& r, float& g, float& b) const;
    static bool setTarget(float value, float& target);

    std::optional<Snapshot> before_level_;
};
