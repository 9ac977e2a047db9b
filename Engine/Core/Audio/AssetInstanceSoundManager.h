// The sound types of asset definitions, their default contact-force
// thresholds, and the manager that plays the sound element lists of asset
// instances once a frame: attached sounds placed where the instance stands,
// touch sounds gliding towards their contacts and fading in and out, one
// contact sound per touching body, and every sound of a list stopped when the
// list is removed. The asset instance writes the contacts into the elements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"

struct AssetDefinitionFileElementSounds;
class AudioEngine;

enum AssetDefinitionSoundType : int32_t {
    NO_SOUND = -1,
    ON_START_TOUCH = 0,
    ON_TOUCH = 1,
    ON_END_TOUCH = 2,
    ON_BREAK_EVENT = 3,
    ASSET_ATTACHED_SOUND = 4,
    SOUND_MATERIAL_ID = 6,
    SUB_SOUND_ELEMENT = 7,
};

namespace sound {
struct FMOD_EventDefinition;

class AssetInstanceSoundManager {
public:
    // The audio engine that owns the manager lends it its visualisation and event property managers.
    explicit AssetInstanceSoundManager(AudioEngine* owner = nullptr) : owner_(owner) {}

    static const char* const kSettingsFile;
    // Process-wide tuning values, the file "sound/aism.settings" under the media prefix.
    struct Tuning {
        float default_df_on_start_touch = 4.0f;
        float default_df_on_touch = 0.2f;
        float default_df_on_break = 4.0f;
        float default_smooth_contact_pos_value = 0.03f;
        int32_t use_default_df_on_touch = 0;
        int32_t use_default_df_on_break = 0;
        int32_t use_every_actor = 0;
    };
    static Tuning& tuning();
    // Set to 1 by a tweaking tool: the next update loads or saves the tuning values.
    static int32_t& loadRequest();
    static int32_t& saveRequest();

    // The registered names, ordered by name.
    static const std::map<std::string, AssetDefinitionSoundType>& getAssetDefinitionSoundTypes();
    // NO_SOUND for a name that is not registered.
    static AssetDefinitionSoundType getADFSoundTypeByName(const std::string& name);
    // "NO_SOUND" for a number that no name carries.
    static std::string getADFSoundTypeNameByID(AssetDefinitionSoundType type);
    // The default impact-force threshold of the type; 0 when it has none.
    static float getDeltaForceThreshold(const AssetDefinitionSoundType& type);

    using ElementList = std::vector<AssetDefinitionFileElementSounds>;

    // A new id per call: 1, 2, 3 ...
    int32_t createUniqueAssetInstanceID() { return ++next_instance_id_; }
    void resetUniqueAssetInstanceID() { next_instance_id_ = 0; }
    // Registers the list (owned by the caller, which removes it before it goes
    // away) and answers its index; -1 for a null list.
    int32_t addAssetInstanceSoundElements(ElementList* elements);
    // Points a registered index at another list; nothing for an unknown index.
    void replaceSoundElements(int32_t index, ElementList* elements);
    // Stops every event of the list and of its sub-sound entries and forgets
    // the index; false when the index is unknown.
    bool removeAssetInstanceSoundElementsByIndex(int32_t index);
    size_t getRegisteredListCount() const { return lists_.size(); }

    void init() {}
    // Once a frame, with the frame's time in milliseconds.
    void update(float elapsedMs);

    // "use_every_actor" and "use_default_DF_on_touch" of the tuning values are 1.
    static bool getUseEveryActor() { return tuning().use_every_actor == 1; }
    static bool getUseDefaultOnTouchDeltaForce() { return tuning().use_default_df_on_touch == 1; }
    void setExternalParameter(const std::string& name, float value) { external_parameters_[name] = value; }
    // 0 for a name never set.
    float getExternalParameter(const std::string& name) const;

private:
    // A file that cannot be loaded leaves every value as it was; a save needs the file to
    // exist already, so keys of it that are not tuning values survive.
    bool loadSettings();
    bool saveSettings();
    void updateElement(AssetDefinitionFileElementSounds& element, float elapsedMs);
    void updateTouch(AssetDefinitionFileElementSounds& element, float elapsedMs);
    void updateAttached(AssetDefinitionFileElementSounds& element);
    void updateSubSounds(AssetDefinitionFileElementSounds& element, float elapsedMs);
    // Keys a looping event off through its "cycle" parameter, or lets it stop; nothing for a gone handle.
    static void stopSound(FMOD_EventDefinition& definition);
    // A debug circle of the given option, when the owner shows that option.
    void drawCircle(int32_t option, FMOD_EventDefinition& definition, const Point3D& at, float radius) const;
    void applyEnvironmentProperties(FMOD_EventDefinition& definition) const;

    AudioEngine* owner_ = nullptr;
    int32_t next_instance_id_ = 0;
    int32_t next_list_index_ = 0;
    std::map<int32_t, ElementList*> lists_;
    std::map<std::string, float> external_parameters_;
};
}  // namespace sound
