// The lighting of the computer's lit devices through the vendor's lighting
// library, loaded at run time when the application setting "UseAlienware" is
// on. Without the setting, without the library, or when it does not
// initialise, every operation does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

// The library's entry points, looked up by name.
struct LightFxLibrary {
    struct Colour {
        uint8_t red, green, blue, brightness;
    };
    using Call = uint32_t (*)();
    using NumDevices = uint32_t (*)(unsigned*);
    using DeviceDescription = uint32_t (*)(unsigned, char*, unsigned, unsigned char*);
    using NumLights = uint32_t (*)(unsigned, unsigned*);
    using LightColor = uint32_t (*)(unsigned, unsigned, const Colour*);
    using LightActionColor = uint32_t (*)(unsigned, unsigned, unsigned, const Colour*);
    using Light = uint32_t (*)(unsigned, unsigned);
    using LightDescription = uint32_t (*)(unsigned, unsigned, char*, unsigned);
    using ActionColor = uint32_t (*)(unsigned, unsigned, unsigned);
    using LightLocation = uint32_t (*)(unsigned, unsigned, void*);

    Call initialize = nullptr;  // "LFX_Initialize": 0 is success
    Call release = nullptr;     // "LFX_Release"
    Call reset = nullptr;       // "LFX_Reset"
    Call update = nullptr;      // "LFX_Update"
    NumDevices get_num_devices = nullptr;
    DeviceDescription get_device_description = nullptr;
    NumLights get_num_lights = nullptr;
    LightColor set_light_color = nullptr;
    LightActionColor set_light_action_color = nullptr;
    Light light = nullptr;
    LightDescription get_light_description = nullptr;
    ActionColor action_color = nullptr;
    LightLocation get_light_location = nullptr;

    // Every entry point the module calls was found.
    bool isComplete() const {
        return initialize && release && reset && update && get_num_devices && get_device_description &&
               get_num_lights && set_light_color && set_light_action_color && light;
    }
};

class AlienwareModule {
public:
    static constexpr const char* kLibraryFile = "LightFX.dll";
    static constexpr unsigned kAllLocations = 0x7FFFFFF;

    // Finds the library's entry points; false when there is no library. The
    // default opens kLibraryFile and looks the names up.
    using LibraryOpener = std::function<bool(LightFxLibrary& library, void*& handle)>;
    static void setLibraryOpener(LibraryOpener opener) { library_opener_ = std::move(opener); }

    // Creates the module unless one exists, reading "UseAlienware" from the
    // engine's application settings (off without an engine).
    static void create();
    static void create(bool useAlienware);
    static void destroyInstance();
    static void destroy() { destroyInstance(); }
    static AlienwareModule* getInstance() { return instance_; }

    virtual ~AlienwareModule();
    AlienwareModule(const AlienwareModule&) = delete;
    AlienwareModule& operator=(const AlienwareModule&) = delete;

    bool isInitialized() const { return initialized_; }
    unsigned getDeviceCount() const { return device_count_; }

    void resetLights();
    // Kind 0 → action 1, kind 1 → action 2, any other → 3; devices whose
    // type is not 1 always get action 3.
    void setAllLightsColor(uint32_t colour, int kind);
    void setAllLightsPlainColor(uint32_t colour);
    // A preset colour for every location at full brightness.
    void lightAllPreset(int kind);

    // A steady colour on every light, and a preset one.
    void setLightsColor(uint32_t colour) { setAllLightsPlainColor(colour); }
    void setPresetColor(int kind) { lightAllPreset(kind); }

    // The lights show one HUD's state: with several drivers on split screen each would undo the
    // other's colour every frame. The first to claim them owns them until it lets go; true for the owner.
    bool claimLights(const void* owner) {
        if (owner == nullptr) return false;
        if (lights_owner_ == nullptr) lights_owner_ = owner;
        return lights_owner_ == owner;
    }
    // The owner letting go resets the lights; anyone else changes nothing.
    void releaseLights(const void* owner) {
        if (owner == nullptr || owner != lights_owner_) return;
        lights_owner_ = nullptr;
        resetLights();
    }
    const void* getLightsOwner() const { return lights_owner_; }

    static uint32_t presetColour(int kind);
    static unsigned actionOf(int kind);

private:
    explicit AlienwareModule(bool useAlienware);
    void initialize(bool useAlienware);
    static bool openLibrary(LightFxLibrary& library, void*& handle);
    static LightFxLibrary::Colour colourOf(uint32_t value);

    static inline AlienwareModule* instance_ = nullptr;
    static inline LibraryOpener library_opener_;

    bool initialized_ = false;
    LightFxLibrary library_;
    void* handle_ = nullptr;
    bool opened_ = false;
    std::map<unsigned, unsigned char> device_types_;
    unsigned device_count_ = 0;
    std::map<unsigned, unsigned> light_counts_;
    const void* lights_owner_ = nullptr;
};
