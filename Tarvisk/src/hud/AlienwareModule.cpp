/*
 * Loads the lighting library at run time and drives it through a table of function pointers.
 * Creating the single instance opens the library, initialises it and records each device's type
 * and light count; the colour calls then walk those two maps and finish with one update. Every
 * light operation first checks the initialised flag, so a missing or incomplete library turns them
 * all into no-ops.
 */
#include "Tarvisk/hud/AlienwareModule.h"

#include <dlfcn.h>

#include <type_traits>

#include "EngineCore/GameEngine.h"

void AlienwareModule::create() {
    const GameEngine* engine = GameEngine::getGameEngine();
    create(engine && engine->getSettings().use_alienware_);
}

void AlienwareModule::create(bool useAlienware) {
    // The new object is not stored here because the constructor puts itself into instance_.
    if (!instance_) new AlienwareModule(useAlienware);
}

void AlienwareModule::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

AlienwareModule::AlienwareModule(bool useAlienware) {
    instance_ = this;
    initialize(useAlienware);
}

AlienwareModule::~AlienwareModule() {
    // The lights are reset and the library released while it is still loaded, since the entry
    // points lie inside it and dangle after dlclose. The initialised flag is cleared last because
    // resetLights does nothing without it.
    if (initialized_) {
        resetLights();
        library_.release();
    }
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    if (instance_ == this) instance_ = nullptr;
    initialized_ = false;
}

bool AlienwareModule::openLibrary(LightFxLibrary& library, void*& handle) {
    handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    // Converts each untyped address to the pointer type of its own field. A name that is not found
    // leaves null there and does not fail the opening; isComplete decides afterwards whether the
    // table is usable.
    auto find = [handle](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
    };
    find(library.initialize, "LFX_Initialize");
    find(library.release, "LFX_Release");
    find(library.reset, "LFX_Reset");
    find(library.update, "LFX_Update");
    find(library.get_num_devices, "LFX_GetNumDevices");
    find(library.get_device_description, "LFX_GetDeviceDescription");
    find(library.get_num_lights, "LFX_GetNumLights");
    find(library.set_light_color, "LFX_SetLightColor");
    find(library.set_light_action_color, "LFX_SetLightActionColor");
    find(library.light, "LFX_Light");
    // This entry point, the action colour and the light location are not part of isComplete, so
    // they may be null even in an initialised module.
    find(library.get_light_description, "LFX_GetLightDescription");
    find(library.action_color, "LFX_ActionColor");
    find(library.get_light_location, "LFX_GetLightLocation");
    return true;
}

void AlienwareModule::initialize(bool useAlienware) {
    initialized_ = false;
    if (!useAlienware) return;
    device_types_.clear();
    light_counts_.clear();
    device_count_ = 0;
    opened_ = library_opener_ ? library_opener_(library_, handle_) : openLibrary(library_, handle_);
    // A library without every entry point the module calls is treated as absent.
    if (opened_ && library_.isComplete()) initialized_ = library_.initialize() == 0;
    if (!initialized_) return;
    // Has to follow the setting of initialized_, which resetLights checks.
    resetLights();
    library_.get_num_devices(&device_count_);
    for (unsigned device = 0; device < device_count_; ++device) {
        char description[255] = {};
        // The type and the light count start at zero, so a query that writes nothing leaves a
        // device of type 0 without lights, which the colour loops pass over.
        unsigned char type = 0;
        library_.get_device_description(device, description, sizeof description, &type);
        device_types_[device] = type;
        unsigned lights = 0;
        library_.get_num_lights(device, &lights);
        light_counts_[device] = lights;
    }
}

// The lowest byte is red and the highest is brightness: 0x80FF4020 gives red 0x20, green 0x40,
// blue 0xFF and brightness 0x80.
LightFxLibrary::Colour AlienwareModule::colourOf(uint32_t value) {
    return LightFxLibrary::Colour{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The top byte stays zero here; lightAllPreset fills it in, so kind 3 is sent as 0xFFFF0000.
uint32_t AlienwareModule::presetColour(int kind) {
    switch (kind) {
    case 1: return 0xFF80FF;
    case 2: return 0xFFFF00;
    case 3: return 0xFF0000;
    case 4: return 0x00FF00;
    default: return 0x0000FF;
    }
}

unsigned AlienwareModule::actionOf(int kind) { return kind == 0 ? 1u : kind == 1 ? 2u : 3u; }

void AlienwareModule::resetLights() {
    if (!initialized_) return;
    library_.reset();
    library_.update();
}

void AlienwareModule::setAllLightsColor(uint32_t colour, int kind) {
    if (!initialized_) return;
    const LightFxLibrary::Colour packed = colourOf(colour);
    for (const auto& [device, lights] : light_counts_) {
        const auto type = device_types_.find(device);
        // With kind 1 a device of type 1 gets action 2, and a device of any other type gets action
        // 3.
        const unsigned action = type != device_types_.end() && type->second == 1 ? actionOf(kind) : 3u;
        for (unsigned light = 0; light < lights; ++light)
            library_.set_light_action_color(device, light, action, &packed);
    }
    library_.update();
}

void AlienwareModule::setAllLightsPlainColor(uint32_t colour) {
    if (!initialized_) return;
    const LightFxLibrary::Colour packed = colourOf(colour);
    for (const auto& [device, lights] : light_counts_) {
        for (unsigned light = 0; light < lights; ++light) library_.set_light_color(device, light, &packed);
    }
    library_.update();
}

void AlienwareModule::lightAllPreset(int kind) {
    if (!initialized_) return;
    library_.light(kAllLocations, presetColour(kind) | 0xFF000000u);
    library_.update();
}
