// Weather files: reading one into the environment and writing the
// environment's current values back.
#include <algorithm>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SettingsKeys.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/gfx/EnvironmentMapEngine.h"

namespace {
// Stands in when a weather file has no "cube_map_path" key.
constexpr const char* kDefaultCubeMap = "terrain/cubemap.dds";
// A name that asks for no cube map: loadCubeMap returns at once on it and leaves the texture in
// use alone.
constexpr const char* kNoCubeMap = "Invalid";
constexpr float kFallbackTime = 13.0f;

// Gives null when there is no graphics engine or its map engine is of another type, so callers
// test the result before use.
EnvironmentMapEngine* environmentWeatherEnvironmentMaps() {
    GraphicsEngine* g = graphics_host::graphics();
    return g ? dynamic_cast<EnvironmentMapEngine*>(g->getEnvironmentMapEngine()) : nullptr;
}

// A weather file whole, or false when it cannot be read or is too large
// to be one.
bool readWeatherFile(const std::string& path, Settings& settings) {
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    // The size is asked first so that an oversized file is refused with a message before its
    // contents are read.
    const uint64_t size = io->getFileSize(path);
    if (size > Environment::kMaxWeatherFileBytes) {
        LOG_ERROR(Log::LOADING, "the weather file " + path + " is refused: " + std::to_string(size) +
                                    " bytes is more than a weather file holds");
        return false;
    }
    std::string text;
    // The limit is applied again to the read and to the text received, as the size above was taken
    // before the file was read.
    if (io->readEntireFileBlocking(path, text, Environment::kMaxWeatherFileBytes) != IOSTATUS_OK ||
        text.size() > Environment::kMaxWeatherFileBytes) {
        return false;
    }
    return settings.loadFromString(text);
}
}  // namespace

// Applies a weather file to the environment and returns the record read. When the file cannot be
// read, the result holds the built-in defaults, and of the environment's members just the time of
// day is changed, to 13; the other values are not applied from the record.
EnvironmentSettings Environment::loadWeatherFile(const std::string& path) {
    Settings file;
    EnvironmentSettings record;
    if (!readWeatherFile(path, file)) {
        LOG_ERROR(Log::LOADING, "the weather file " + path + " cannot be read: the default weather is used");
        rhythm_.setSimulatedTimeOfDay(kFallbackTime);
        return record;
    }
    // Set after the read has succeeded, so a failed load leaves the name of the last file that
    // worked.
    last_weather_file_ = path;
    record.loadFromSettings(file);
    // Nested group: without a "SkyGradient" entry the gradient is not touched.
    Settings gradient;
    if (file.get("SkyGradient", gradient)) sky_gradient_.loadFromSettings(gradient);

    rhythm_.setTimeBounds(record.Sunrise, record.Sunset);
    rhythm_.setSimulatedTimeOfDay(record.Time);
    setEnvironmentSettings(record);
    setBadWeatherFactor(record.BadWeatherFactor);
    fresh_snow_amount_ = record.FreshSnowAmount;

    std::string cubeMap = kDefaultCubeMap;
    settings_keys::readMediaName(file, "cube_map_path", cubeMap);
    // Stored before the load because loadCubeMap returns early for "Invalid" without storing
    // anything; this way saveWeatherFile writes that name back.
    cube_map_path_ = cubeMap;
    if (!cubeMap.empty()) loadCubeMap(cubeMap);

    std::string list;
    settings_keys::readMediaName(file, "envmaplist", list);
    if (EnvironmentMapEngine* maps = environmentWeatherEnvironmentMaps()) {
        if (!list.empty()) {
            maps->loadEnvironmentMapItems(list);
        } else {
            // No list in this file: the items and the list name of the previous weather both go,
            // and with the name empty a later save writes no "envmaplist".
            maps->setEnvironmentMapListFilename(std::string());
            maps->clearEnvironmentMapItems();
        }
    }

    // Cleared first, so an absent key means false and not the flag left by the previous weather.
    rebuild_foliage_lighting_ = false;
    settings_keys::readBool(file, "rebuild_foliage_lighting", rebuild_foliage_lighting_);
    // The hook runs when the flag is set, the foliage entity exists and a hook has been installed;
    // it is called during the load, after the new sun and sky values are in place.
    if (rebuild_foliage_lighting_ && graphics_host::entity("GroundFoliage") && rebuild_foliage_lighting_hook_) {
        rebuild_foliage_lighting_hook_();
    }

    // Comes before the sky box test below, which reads sky_render_mode_. The cast sees 0 or 1, as
    // the record starts at 1 and refuses other numbers.
    SetSkyRenderMode(static_cast<ESkyRenderMode>(record.SkyRenderMode));
    Settings box;
    if (sky_render_mode_ == SKY_BOX && Sky::SkyBox::current() && file.get("SkyBox", box)) {
        Sky::SkyBox::current()->loadFromSettings(box);
    }
    return record;
}

// Gathers the live values into a fresh record, adds the nested groups and optional keys, and
// returns what the settings writer reports. A name that maps to no native file ends it before
// anything is gathered.
bool Environment::saveWeatherFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    const std::string native = io ? io->getNativeFilePath(path, false) : std::string();
    if (native.empty()) {
        LOG_ERROR(Log::NO_NAME, "the weather file " + path + " is not saved: the name maps to no file");
        return false;
    }
    // Starts with the built-in defaults, so a field added to the record needs a line below;
    // without one the default would be saved in place of the live value.
    EnvironmentSettings current;
    current.Sunrise = sunrise_;
    current.Sunset = sunset_;
    // Latitude, time zone and longitude come from the program-wide values, as do the two pack snow
    // amounts further down, not from members of this object.
    current.Anchorage_Latitude = environment_values::latitude;
    current.Timezone = environment_values::time_zone;
    current.Anchorage_Longtitude = environment_values::longitude;
    current.SkyTurbidity = turbidity_;
    current.SkyGamma = sky_gamma_;
    current.SkyRGB = sky_rgb_;
    current.SkyRGBR = sky_rgb_scale_.x;
    current.SkyRGBG = sky_rgb_scale_.y;
    current.SkyRGBB = sky_rgb_scale_.z;
    current.Time = rhythm_.getSimulatedTimeOfDay();
    current.BadWeatherFactor = bad_weather_factor_;
    current.PackSnowAmountBase = environment_values::pack_snow_amount_base;
    current.PackSnowAmountFresh = environment_values::pack_snow_amount_fresh;
    current.FogDistanceFactor = fog_factor_;
    current.SunScaleR = sun_scale_.x;
    current.SunScaleG = sun_scale_.y;
    current.SunScaleB = sun_scale_.z;
    current.SkyLum = sky_luminance_;
    current.CloudHeight = cloud_height_;
    current.DeferredSunLight = deferred_sun_light_;
    current.DeferredCameraLight = deferred_camera_light_;
    current.DeferredDirectionalShadows = deferred_directional_shadows_;
    current.RenderSun = render_sun_;
    current.SkyRenderMode = sky_render_mode_;
    current.OverwriteParticleColor = overwrite_particle_colours_;
    current.ParticleDiffuseColorR = particle_diffuse_override_.x;
    current.ParticleDiffuseColorG = particle_diffuse_override_.y;
    current.ParticleDiffuseColorB = particle_diffuse_override_.z;
    current.ParticleAmbientColorR = particle_ambient_override_.x;
    current.ParticleAmbientColorG = particle_ambient_override_.y;
    current.ParticleAmbientColorB = particle_ambient_override_.z;
    current.FreshSnowAmount = fresh_snow_amount_;

    Settings file;
    current.saveToSettings(file);
    Settings gradient;
    sky_gradient_.saveToSettings(gradient);
    file.set("SkyGradient", gradient, false);
    // Written just when true; the loader takes a missing key as false.
    if (rebuild_foliage_lighting_) file.set("rebuild_foliage_lighting", true);
    if (!cube_map_path_.empty()) file.set("cube_map_path", cube_map_path_);
    if (EnvironmentMapEngine* maps = environmentWeatherEnvironmentMaps()) {
        if (!maps->getEnvironmentMapListFilename().empty()) {
            file.set("envmaplist", maps->getEnvironmentMapListFilename());
        }
    }
    // Same condition as in loadWeatherFile: the box settings belong to the file in sky box mode
    // alone.
    if (sky_render_mode_ == SKY_BOX && Sky::SkyBox::current()) {
        Settings box;
        Sky::SkyBox::current()->saveToSettings(box);
        file.set("SkyBox", box, false);
    }
    // The settings writer replaces the old file only once the new one is whole.
    return file.save(path);
}

// Loads a cube texture, hands it to the effect tools and remembers its name. Without a resource
// engine the name is still remembered; a name outside the media folder changes nothing.
void Environment::loadCubeMap(const std::string& path) {
    if (path == kNoCubeMap) return;
    if (!IOEngine::isContainedRelativeName(path)) {
        LOG_ERROR(Log::LOADING, "the cube map " + path + " is refused: the name leaves the media folder");
        return;
    }
    ResourceEngine* resources = graphics_host::resources();
    if (resources) {
        TextureLoadDesc desc;
        desc.cubeMap = true;
        ref_ptr<Texture> texture = resources->loadTexture(path, desc);
        if (Effect::Tools()) Effect::Tools()->setEnvironmentCubeMap(texture);
    }
    cube_map_path_ = path;
}
