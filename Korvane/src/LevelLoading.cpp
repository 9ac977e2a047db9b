// Turning a level file into a running level and tearing it down again.
#include <functional>
#include <string>
#include <vector>

#include "Asset/AOFScene.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetLightingFile.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/StopWatch.h"
#include "Physic/PhysicEngine.h"
#include "Physic/RaycastManager.h"
#include "Vehicle/VehicleManager.h"
#include "Graphics/CellObjectStreamer.h"
#include "Scene/EntityFactory.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/environment/Environment.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "EngineCore/events/SoundNodeTypes.h"
#include "Graphics/gfx/LightScene.h"
#include "Korvane/Korvane.h"
#include "Korvane/LevelModules.h"
#include "Korvane/OutOfBoundsPlane.h"
#include "Korvane/components/AssetAnimController.h"
#include "Korvane/components/AssetAnimTrigger.h"
#include "Korvane/components/AssetCameraListener.h"
#include "Korvane/components/AssetFluidListener.h"
#include "Korvane/components/AssetNodeManager.h"
#include "Korvane/components/BreakableListener.h"
#include "Korvane/components/CollapsibleManager.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/components/ExplosiveManager.h"
#include "Korvane/components/GlobalAssetAnimController.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/EntityNodeManager.h"

namespace {
// Used when a level leaves material_sound empty. It goes through the same path check as a level's
// own name and is handed over without the media prefix.
constexpr const char* kDefaultMaterialSound = "sound/behavior/default_material_sound.xml";
constexpr const char* kEmptyTerrainMaterial = "materials/empty_terrain.mcfg";
constexpr const char* kPlaneOn = "true";
constexpr int kSkipFramesAfterLoad = 2;
// The day of a level that names no weather file, in hours.
constexpr float kDefaultSunrise = 7.0f;
constexpr float kDefaultSunset = 20.0f;
constexpr int kSkipFramesAfterUnload = 10;
// Loading progress in percent at the stages of a level load.
constexpr float kProgressTerrain = 20.0f;
constexpr float kProgressTerrainLoaded = 30.0f;
constexpr float kProgressMaterialMap = 50.0f;
constexpr float kProgressAssets = 70.0f;
constexpr float kProgressDone = 100.0f;

// A local static is built on first use, so setCallRecorder works however early it is called. The
// reference lets record and setCallRecorder share the one function object.
std::function<void(const std::string&)>& recorder() {
    static std::function<void(const std::string&)> r;
    return r;
}

// Callers record a line before they make the call, and often before they know whether the module
// for it exists. The lines therefore show the order of the steps, not their success.
void record(const std::string& line) {
    if (recorder()) recorder()(line);
}

// The prefix is added to an empty name too, so an optional file the level leaves out reaches its
// loader as the bare prefix, not as an empty string.
std::string media(const std::string& name) { return IO_MEDIA_PREFIX + name; }

// The progress is recorded even when there is no UI to show it.
void setProgress(float percent) {
    record("setLoadingProgress " + Log::float2Str(percent));
    if (UI3DObject* ui = uiAccess()) ui->setLoadingProgress(percent);
}

// Takes the address of one addEntityIfMissing instantiation, so the helper itself needs no
// template. The result of the call is dropped; steps that depend on the entity look it up later
// and handle a null there.
void ensureEntity(GameEngine& engine, const std::string& name, bool (GameEngine::*add)(const std::string&)) {
    record("addEntityIfMissing " + name);
    (engine.*add)(name);
}

// An entity of the game layer, made by its registered type name: the extension layer does not know its class.
void ensureEntityByName(GameEngine& engine, const std::string& name) {
    record("createEntity " + name);
    // An entity that is already there is kept, so loading a second level without an unload in
    // between makes no second one.
    if (engine.getEntity(name)) return;
    AbstractEntity* entity = EntityFactory::getInstance()->createEntity(name.c_str(), name.c_str(), "");
    if (!entity) {
        LOG_ERROR(Log::LOADING, "no entity type is registered as \"" + name + "\"; the level goes on without it");
        return;
    }
    // The engine holds the entity from here; one it refuses is released with its last reference.
    if (!engine.addEntity(entity)) LOG_ERROR(Log::LOADING, "the engine refused the entity \"" + name + "\"");
}

// Every removal of an entity in loadLevel and unloadLevel goes through here, so each leaves its
// line for the recorder.
void removeEntity(GameEngine& engine, const std::string& name) {
    record("removeEntity " + name);
    engine.removeEntity(name);
}

// A refused field is logged with its key and counts as a failed step.
bool allowedField(const char* key, const std::string& value, bool& ok) {
    // ok is only ever lowered here, never raised again. One flag can thus be passed through all
    // checks of a load and still tell at the end that a field was refused.
    if (Korvane::isLevelPathAllowed(value)) return true;
    LOG_ERROR(Log::LOADING,
              std::string("the level field ") + key + " \"" + value + "\" leaves the media folder and is refused");
    ok = false;
    return false;
}
}  // namespace

void Korvane::setCallRecorder(std::function<void(const std::string&)> r) { recorder() = std::move(r); }

// Refuses a colon as second character, so "C:/maps/a.xml" fails here. The size is tested first
// because path[1] needs two characters. The other rules are those EntityNodeManager applies to
// placed names, so both kinds of name are judged alike.
bool Korvane::isLevelPathAllowed(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return false;
    return EntityNodeManager::isPlacedNameAllowed(path);
}

// Copies the settings into the description and checks no path; loadLevel does that when it uses a
// field. The keys are part of the level file format, including the trailing underscore of
// environment_particle_fx_file_, so renaming one stops existing levels from being read.
// "AssetList" and "doNotAddAssetEntity" are not copied: loadLevel reads them from the settings
// itself.
void Korvane::fillLevelDescription(const Settings& level, LevelDescription& d) {
    level.get("asset_list", d.asset_list);
    level.get("asset_definitions", d.asset_definitions);
    level.get("decal_file", d.decal_file);
    level.get("terrain_height_map", d.terrain_height_map);
    level.get("terrain_panorama", d.terrain_panorama);
    level.get("terrain_mcfg", d.terrain_mcfg);
    level.get("terrain_material_map", d.terrain_material_map);
    level.get("path_map_file", d.path_map_file);
    level.get("terrain_color_map", d.terrain_color_map);
    level.get("terrain_vertex_spacing", d.terrain_vertex_spacing);
    if (level.isUnreadNumber("terrain_vertex_spacing")) {
        // A spacing that is there but no finite number must not become the default one: the terrain refuses it as
        // it refuses a spacing of 0.
        LOG_ERROR(Log::LOADING,
                  "the level's terrain_vertex_spacing is not a finite number; the level's terrain is "
                  "refused as with a spacing of 0");
        d.terrain_vertex_spacing = 0.0f;
    }
    level.get("display_name", d.display_name);
    level.get("foliage", d.foliage);
    level.get("weather", d.weather);
    level.get("asset_lighting", d.asset_lighting);
    level.get("terrain_occlusion_map", d.terrain_occlusion_map);
    level.get("material_sound", d.material_sound);
    level.get("environment_particle_fx_file_", d.environment_particle_fx_file_);
    level.get("sea_water_settings_file", d.sea_water_settings_file);
    level.get("use_out_of_bounds_plane", d.use_out_of_bounds_plane);
    level.get("disable_terrain_physic", d.disable_terrain_physic);
    level.get("level_name", d.level_name);
    level.get("level_cam_data", d.level_cam_data);
    level.get("countdown_cam_data", d.countdown_cam_data);
    level.get("splines_file", d.splines_file);
    level.get("mini_map_left_top", d.mini_map_left_top);
    level.get("mini_map_right_bottom", d.mini_map_right_bottom);
    level.get("mini_map_image_path", d.mini_map_image_path);
    level.get("HUD_mini_map_image_path", d.HUD_mini_map_image_path);
    // Assigned in any case, with 0 as the fallback, so a value the caller had put in the
    // description does not survive.
    d.HUD_map_id = level.getInt("HUD_map_id", 0);
}

// Expects a description already filled by fillLevelDescription from the same settings, since it
// reads from both. After the engine check no failure ends the load early: each step logs its own
// and the next one runs. Refused names, the terrain, its material map and material file, the
// out-of-bounds planes and the asset lists lower ok. Sea water, foliage and decals that fail to
// load are only logged.
bool Korvane::loadLevel(const Settings& level, LevelDescription& d) {
    GameEngine* enginePointer = GameEngine::getGameEngine();
    if (!enginePointer) {
        LOG_ERROR(Log::LOADING, "a level cannot be loaded without the engine");
        return false;
    }
    GameEngine& engine = *enginePointer;
    bool ok = true;
    StopWatch watch("Korvane_loadLevel", __FILE__, __LINE__);
    record("enableDrawingLoadingOnStall 1");
    // A scope object, so the loading mode lasts until the function returns and needs no matching
    // call at the end.
    LoadingDrawModeScope loadingScreen(1);

    // The entities come first because the steps below look them up: the terrain through
    // current_terrain_, the foliage, the sea and the assets by name. An entity added here also
    // needs its name in unloadLevel, or it outlives the level.
    ensureEntity(engine, "CloudEntity", &GameEngine::addEntityIfMissing<CloudEntity>);
    ensureEntity(engine, "GroundFoliage", &GameEngine::addEntityIfMissing<GroundFoliage>);
    ensureEntity(engine, "ChunkedTerrain", &GameEngine::addEntityIfMissing<ChunkedTerrain>);
    ensureEntity(engine, "VehicleManager", &GameEngine::addEntityIfMissing<VehicleManager>);
    ensureEntity(engine, "VertexTrailManager", &GameEngine::addEntityIfMissing<VertexTrailManager>);
    // With this key set and no AssetEntity left from before, registerAssetListener does nothing
    // and loadAssets returns false. A level that also leaves asset_list empty does not fail for
    // it, but entries under "AssetList" do count.
    if (!level.isSet("doNotAddAssetEntity")) {
        ensureEntity(engine, "AssetEntity", &GameEngine::addEntityIfMissing<AssetEntity>);
    }
    ensureEntityByName(engine, "WeaponManager");
    ensureEntity(engine, "ImpactDecalManager", &GameEngine::addEntityIfMissing<ImpactEffectManager>);

    std::string materialSound = d.material_sound.empty() ? std::string(kDefaultMaterialSound) : d.material_sound;
    if (allowedField("material_sound", materialSound, ok)) {
        record("setMaterialSoundXMLFilename " + materialSound);
        SoundXMLResourceManager::getInstance().setMaterialSoundXMLFilename(materialSound);
    }

    // A list of files apart from the single asset_list field. Both are loaded further down, the
    // single one first.
    const std::vector<std::string> assetLists = level.getStringArray("AssetList");

    // A level without sea water removes the entity a former level may have left, so its water does
    // not show up here.
    if (!d.sea_water_settings_file.empty()) {
        ensureEntity(engine, "SeaWaterLevel", &GameEngine::addEntityIfMissing<SeaWaterLevel>);
        if (allowedField("sea_water_settings_file", d.sea_water_settings_file, ok)) {
            record("loadFromSettingsFile " + d.sea_water_settings_file);
            ref_ptr<SeaWaterLevel> sea = engine.getEntityAs<SeaWaterLevel>("SeaWaterLevel");
            // Covers a missing entity and a failed file alike. Neither lowers ok, so the level
            // still counts as loaded; only a refused file name does.
            if (!sea || !sea->loadFromSettingsFile(d.sea_water_settings_file)) {
                LOG_ERROR(Log::LOADING, "the level's sea water is not loaded");
            }
        }
    } else if (engine.getEntity("SeaWaterLevel")) {
        removeEntity(engine, "SeaWaterLevel");
    }

    // Only the exact text "true" turns the planes on. "True" or "1" takes the other branch, which
    // removes a plane entity that is there.
    if (d.use_out_of_bounds_plane == kPlaneOn) {
        ensureEntity(engine, "OutOfBoundsPlane", &GameEngine::addEntityIfMissing<OutOfBoundsPlane>);
        if (allowedField("level_name", d.level_name, ok)) {
            record("loadFromSettings " + d.level_name);
            ref_ptr<OutOfBoundsPlane> plane = engine.getEntityAs<OutOfBoundsPlane>("OutOfBoundsPlane");
            // level_name serves as a folder here: the plane builds the path of its configuration
            // file from it.
            if (!plane || !plane->loadFromSettings(d.level_name)) {
                LOG_ERROR(Log::LOADING,
                          "the level's out-of-bounds configuration failed; the planes keep their "
                          "default extent");
                ok = false;
            }
        }
    } else if (engine.getEntity("OutOfBoundsPlane")) {
        removeEntity(engine, "OutOfBoundsPlane");
    }

    // The height map decides whether there is a terrain at all. Without one the panorama, material
    // and decal fields are not even checked, and the progress goes straight to 70.
    if (!d.terrain_height_map.empty()) {
        StopWatch terrainWatch("Korvane_loadTerrain", __FILE__, __LINE__);
        setProgress(kProgressTerrain);
        AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
        // A single & evaluates every operand, where && would stop at the first refusal. Each bad
        // name is thus logged in one run: with a refused panorama and a refused decal file, both
        // messages appear.
        const bool names = allowedField("terrain_height_map", d.terrain_height_map, ok) &
                           allowedField("terrain_panorama", d.terrain_panorama, ok) &
                           allowedField("terrain_occlusion_map", d.terrain_occlusion_map, ok) &
                           allowedField("terrain_material_map", d.terrain_material_map, ok) &
                           allowedField("terrain_mcfg", d.terrain_mcfg, ok) &
                           allowedField("decal_file", d.decal_file, ok);
        // One refused name skips the whole terrain, so no terrain is loaded with some of its files
        // left out.
        if (!terrain || !names) {
            if (!terrain) LOG_ERROR(Log::LOADING, "the level names a terrain but there is no terrain module");
            ok = false;
        } else {
            record("loadTerrainFromFile " + media(d.terrain_height_map) + " " + media(d.terrain_panorama) + " " +
                   media(d.terrain_occlusion_map) + " " + Log::float2Str(d.terrain_vertex_spacing));
            // A failure here does not skip the material map, material file and decals below; each
            // is still tried and logs its own result.
            if (!terrain->loadTerrainFromFile(media(d.terrain_height_map), media(d.terrain_panorama),
                                              media(d.terrain_occlusion_map), d.terrain_vertex_spacing, false, false)) {
                LOG_ERROR(Log::LOADING, "the level's terrain " + d.terrain_height_map + " failed to load");
                ok = false;
            }
            setProgress(kProgressTerrainLoaded);
            record("loadMaterialMap " + media(d.terrain_material_map));
            if (!terrain->loadMaterialMap(media(d.terrain_material_map))) {
                LOG_ERROR(Log::LOADING, "the level's terrain material map failed to load");
                ok = false;
            }
            setProgress(kProgressMaterialMap);
            record("setMaterialFile " + media(d.terrain_mcfg));
            if (!terrain->setMaterialFile(media(d.terrain_mcfg))) {
                LOG_ERROR(Log::LOADING, "the level's terrain material file failed to load");
                ok = false;
            }
            record("loadDecalsFromFile " + media(d.decal_file));
            // Decals are the one terrain step whose load failure leaves ok as it is.
            if (!terrain->loadDecalsFromFile(media(d.decal_file))) {
                LOG_ERROR(Log::LOADING, "the level's terrain decals failed to load");
            }
        }
    }

    // An empty name skips the step before the path check. A refused name lowers ok, while foliage
    // that fails to load is only logged.
    if (!d.foliage.empty() && allowedField("foliage", d.foliage, ok)) {
        record("loadFoliageFromFile " + media(d.foliage));
        ref_ptr<GroundFoliage> foliage = engine.getEntityAs<GroundFoliage>("GroundFoliage");
        if (!foliage || !foliage->loadFoliageFromFile(media(d.foliage))) {
            LOG_ERROR(Log::LOADING, "the level's foliage is not loaded");
        }
    }

    // Runs before the asset lists, so the components are on the AssetEntity when the first
    // instances are loaded.
    registerAssetListener();

    // Only a named list that fails counts against the load.
    if (allowedField("asset_list", d.asset_list, ok) && !loadAssets(d.asset_list) && !d.asset_list.empty()) ok = false;
    // A list that fails does not stop the ones after it. Unlike the single asset_list, an entry
    // here counts as a failure even when it is an empty string.
    for (const std::string& list : assetLists) {
        if (allowedField("AssetList", list, ok) && !loadAssets(list)) ok = false;
    }

    setProgress(kProgressAssets);
    record("enableStreaming");
    // Switched on only once the asset lists are through; unloadLevel switches it off again.
    if (MemoryManager* memory = engine.getMemoryManager()) memory->enableStreaming();

    // The front end's sky and light, put back when the level goes.
    if (Environment* environment = Environment::pInstance_) {
        record("Environment::beginLevelWeather");
        environment->beginLevelWeather();
    }
    // Has to follow beginLevelWeather, or the level's weather would already be in place when the
    // front end's is to be kept. loadWeatherSettings takes an empty name as a request for the
    // built-in day. A refused name skips the call, so then neither a file nor the built-in day is
    // applied.
    if (allowedField("weather", d.weather, ok)) loadWeatherSettings(d.weather, true);

    // The particles about the camera (rain, snow, dust); the file's failure is logged and the level goes on.
    if (!d.environment_particle_fx_file_.empty() &&
        allowedField("environment_particle_fx_file_", d.environment_particle_fx_file_, ok)) {
        record("loadEnvironmentParticleFX " + media(d.environment_particle_fx_file_));
        if (ParticleSystemEngine* particles = ParticleSystemEngine::ensureParticleEngine()) {
            particles->loadEnvironmentParticleFX(media(d.environment_particle_fx_file_), true);
        }
    }

    record("unloadResources");
    if (ResourceEngine* resources = engine.getResourceEngine()) resources->unloadResources(true);
    // The text spells out the value of kSkipFramesAfterLoad. When the constant changes, this line
    // and the tests that compare it have to change with it.
    record("setSkipNextFrames 2");
    engine.setSkipNextFrames(kSkipFramesAfterLoad);
    // Reaches 100 even when ok is false, because a level with failed parts still starts.
    setProgress(kProgressDone);
    return ok;
}

// Loads one asset list into the default instance scene, files the new instances in their cells and
// then applies their lighting. The path is relative to the media folder and is not checked here;
// loadLevel does that before it calls.
bool Korvane::loadAssets(const std::string& path) {
    StopWatch watch("Korvane_loadAssets", __FILE__, __LINE__);
    record("loadAssets " + path);
    GameEngine* engine = GameEngine::getGameEngine();
    ref_ptr<AssetEntity> assets = engine ? engine->getEntityAs<AssetEntity>("AssetEntity") : nullptr;
    if (!assets) {
        LOG_ERROR(Log::LOADING, "the asset list " + path + " cannot be loaded without an asset module");
        return false;
    }
    std::vector<ref_ptr<AssetInstance>> instances;
    // Gathers the instances of this list alone in a fresh vector, so the cell and lighting steps
    // below do not touch those of lists loaded before.
    if (!assets->getDefaultInstanceScene()->loadMountainAssetListFile(media(path), true, false, instances)) {
        LOG_ERROR(Log::LOADING, "the level's asset list " + path + " failed to load");
        return false;
    }
    // Each new instance is filed in the cell of its position.
    for (const ref_ptr<AssetInstance>& instance : instances) instance->updateInCell(instance->getPose().getTrans());
    // The lighting file sits beside the list, with the suffix added to the full name: "a/list.xml"
    // gives "a/list.xml.lighting". Its outcome is not looked at, so the list counts as loaded
    // either way.
    AssetLightingFile::loadAssetLighting(instances, media(path) + ".lighting");
    return true;
}

// Applies a weather file, or a built-in day when the path is empty. The path is not checked here.
// A file's result is not reported back to the caller.
void Korvane::loadWeatherSettings(const std::string& path, bool update) {
    StopWatch watch("Korvane_loadWeatherSettings", __FILE__, __LINE__);
    Environment* environment = Environment::pInstance_;
    if (!environment) {
        LOG_ERROR(Log::LOADING, "the weather is not applied: there is no environment");
        return;
    }
    if (path.empty()) {
        record("built-in weather");
        EnvironmentSettings weather;
        // Only sunrise and sunset are set, which gives a day from 7 to 20 hours. The other fields,
        // Time among them, keep the defaults of EnvironmentSettings.
        weather.Sunrise = kDefaultSunrise;
        weather.Sunset = kDefaultSunset;
        environment->setUpdateWeather(false);
        WeatherRythm& rhythm = environment->getWeatherRythm();
        // The rhythm gets the same bounds and time as the settings applied below, so the two agree
        // on the time of day.
        rhythm.setTimeBounds(weather.Sunrise, weather.Sunset);
        rhythm.setSimulatedTimeOfDay(weather.Time);
        environment->setEnvironmentSettings(weather);
        environment->setBadWeatherFactor(0.0f);
    } else {
        record("loadWeatherFile " + media(path));
        // Comes before the load, as in the built-in branch, so both change the weather with
        // updating switched off.
        environment->setUpdateWeather(false);
        environment->loadWeatherFile(media(path));
    }
    // These two stand after both branches, so they hold for a weather file as well as for the
    // built-in day.
    environment->setGenerateShadowMaps(false);
    environment->setContinuousColorUpdate(false);
    // With update false the new settings are left for a later Update by someone else.
    if (update) {
        record("Environment::Update");
        environment->Update(true);
    }
}

void Korvane::registerAssetListener() {
    record("registerAssetListener");
    GameEngine* engine = GameEngine::getGameEngine();
    ref_ptr<AssetEntity> assets = engine ? engine->getEntityAs<AssetEntity>("AssetEntity") : nullptr;
    // Returns without a message, since a level may do without an asset module. loadAssets logs its
    // absence when a list is to be loaded.
    if (!assets) return;
    // In this order: explosives, fluids, collapsibles, breakables, animations, cameras.
    assets->ensureComponent<ExplosiveManager>();
    assets->ensureComponent<AssetFluidListener>();
    assets->ensureComponent<CollapsibleManager>();
    assets->ensureComponent<BreakableListener>();
    assets->ensureComponent<AssetAnimController>();
    assets->ensureComponent<AssetCameraListener>();
}

bool Korvane::installEventModule() {
    GameEngine* engine = GameEngine::getGameEngine();
    if (!engine) return false;
    engine->addEntityIfMissing<EventModule>(EventModule::kEntityName);
    // The lookup decides, not the result of the call above, so a module from an earlier call and a
    // new one both count.
    if (!engine->getEntity(EventModule::kEntityName)) return false;
    // The node types of the extension layer; a module that has one already keeps its own.
    if (EventModule* events = EventModule::getInstance()) {
        // The same ownership rule holds for the three nodes made here: a node the module accepts
        // is the module's, a refused one is still ours and is deleted at once. A repeated call
        // therefore leaks nothing.
        auto* trigger = new AssetAnimTrigger();
        if (!events->registerNodeType(trigger)) delete trigger;
        auto* contact = new ContactAssetNode();
        if (!events->registerNodeType(contact)) delete contact;
        sound_nodes::registerWith(*events);
        auto* recording = new RecActuatorNode();
        if (!events->registerNodeType(recording)) delete recording;
    }
    // Says only that the module is there. Node types that were refused do not change the result.
    return true;
}

bool Korvane::beginGameScene() {
    EventModule* events = EventModule::getInstance();
    bool managed = false;
    if (events) {
        // A manager from an earlier call is kept, so beginning the scene twice registers no second
        // one.
        managed = events->getNodeManager(AssetNodeManager::kManagerName) != nullptr;
        if (!managed) managed = events->registerNodeManager(new AssetNodeManager());
    }
    // Does not depend on the event module: the animations start even when the result is false.
    if (GlobalAssetAnimController* animations = GlobalAssetAnimController::getInstance()) animations->beginGameScene();
    return managed;
}

void Korvane::endGameScene() {
    EventModule* events = EventModule::getInstance();
    AbstractNodeManager* manager = events ? events->getNodeManager(AssetNodeManager::kManagerName) : nullptr;
    // Deregistered first and deleted only if that worked, so the module is not left with a pointer
    // to a freed manager. Without a module or manager nothing happens, which makes a second call
    // harmless.
    if (manager && events->deregisterNodeManager(manager)) delete manager;
}

// Brings the loaded level to a state in which its first frame can start: cells and assets are
// updated once, then physics runs one step while the static light and mesh structures are built.
// It is a separate call because loadLevel does not make it.
void Korvane::finalizeLevelLoading() {
    GameEngine* engine = GameEngine::getGameEngine();
    if (!engine) return;
    if (CellObjectStreamer* cells = CellObjectStreamer::getInstance()) cells->Update(Point3D(1.0f, 1.0f, 1.0f));
    // The assets get their frame before the physics step, so what they change in it is there when
    // the simulation starts.
    if (ref_ptr<AbstractEntity> assets = engine->getEntity("AssetEntity")) assets->FrameMove(engine->currentFrame());
    PhysicEngine* physics = engine->getPhysicEngine();
    if (physics) {
        constexpr float kSettleStepMs = 16.0f;
        constexpr int kSettleSubSteps = 16;
        // The constants ask for 16 ms in 16 substeps, which comes to 1 ms each.
        physics->Simulate(kSettleStepMs, kSettleSubSteps);
    }
    // Built while the settling step runs, so the first frame does not build them.
    if (LightScene* lights = LightScene::getInstance()) lights->buildStaticLightScene();
    if (M3DScene* meshes = M3DScene::getInstance()) meshes->buildStaticSceneStructure();
    // Ends the step begun by Simulate. Both calls hang on the same pointer, so one does not run
    // without the other.
    if (physics) physics->FetchResults();
}

// Works from the contents outwards: instances, placed nodes, streaming and pending queries go
// first, then the entities that own or serve them. Each subsystem is tested for null, so an engine
// that has only some of them can be unloaded too.
void Korvane::unloadLevel() {
    GameEngine* enginePointer = GameEngine::getGameEngine();
    if (!enginePointer) return;
    GameEngine& engine = *enginePointer;
    StopWatch watch("unload_Level", __FILE__, __LINE__);
    // The fields belong to the level's instances; their bases are computed again or read from their caches.
    if (M3DScene* scene = M3DScene::getInstance()) {
        scene->getAOFScene()->unloadAll();
        scene->clearAllInstances();
    }
    record("clear node manager");
    if (EntityNodeManager* nodes = engine.getNodeManager()) nodes->clear();
    record("disableStreaming");
    if (MemoryManager* memory = engine.getMemoryManager()) memory->disableStreaming(true);
    record("clearQueries");
    if (PhysicEngine* physics = engine.getPhysicEngine()) {
        // Pending queries are dropped before the entities below are removed, so none is left over
        // that was asked on behalf of one of them.
        if (RaycastManager* raycasts = physics->getRaycastManager()) raycasts->clearQueries();
    }
    removeEntity(engine, "AssetEntity");
    record("clearEnvironmentParticleFX");
    // Clears only an engine that already exists; loading goes through ensureParticleEngine
    // instead.
    if (ParticleSystemEngine* particles = ParticleSystemEngine::instance_) particles->clearEnvironmentParticleFX();
    if (Environment* environment = Environment::pInstance_) {
        record("Environment::endLevelWeather");
        // The counterpart of beginLevelWeather in loadLevel, which puts the front end's sky and
        // light back.
        environment->endLevelWeather();
    }
    if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
        record("setMaterialFile " + media(kEmptyTerrainMaterial));
        // Must come before the loop below, which removes ChunkedTerrain. It replaces the level's
        // material file with the empty one while there is still a terrain to set it on.
        terrain->setMaterialFile(media(kEmptyTerrainMaterial));
    }
    // Names every other entity loadLevel can add, whether or not this level had it, and
    // PowerupManager, which loadLevel does not add. EventModule is not in the list, so it stays
    // from one level to the next.
    for (const char* name :
         {"ChunkedTerrain", "CloudEntity", "GroundFoliage", "WeaponManager", "SeaWaterLevel", "OutOfBoundsPlane",
          "PowerupManager", "ImpactDecalManager", "VehicleManager", "VertexTrailManager"}) {
        removeEntity(engine, name);
    }
    // Spells out kSkipFramesAfterUnload, so the text and the constant have to change together.
    record("setSkipNextFrames 10");
    engine.setSkipNextFrames(kSkipFramesAfterUnload);
}
