// The sound types of asset definitions, their default contact-force
// thresholds, and the manager that plays the sound element lists of asset
// instances: it starts their attached sounds, follows their positions, plays
// touch sounds while contacts keep coming and stops a list when it is removed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AssetDefinitionFileElementSounds;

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
class AssetInstanceSoundManager {
public:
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

    // A new id per call, counting from 0.
    int32_t createUniqueAssetInstanceID() { return next_instance_id_++; }
    // Registers the list (owned by the caller, which removes it before it goes
    // away) and answers its index; -1 for a null list.
    int32_t addAssetInstanceSoundElements(ElementList* elements);
    // Points a registered index at another list; nothing for an unknown index.
    void replaceSoundElements(int32_t index, ElementList* elements);
    // Stops every event of the list and of its sub-sound entries and forgets
    // the index; false when the index is unknown.
    bool removeAssetInstanceSoundElementsByIndex(int32_t index);
    size_t getRegisteredListCount() const { return lists_.size(); }

    // Once a frame, with the frame's time in milliseconds.
    void update(float elapsedMs);

    bool getUseEveryActor() const { return use_every_actor_; }
    void setUseEveryActor(bool on) { use_every_actor_ = on; }
    bool getUseDefaultOnTouchDeltaForce() const { return use_default_on_touch_delta_force_; }
    void setUseDefaultOnTouchDeltaForce(bool on) { use_default_on_touch_delta_force_ = on; }
    void setExternalParameter(const std::string& name, float value) { external_parameters_[name] = value; }
    // 0 for a name never set.
    float getExternalParameter(const std::string& name) const;

private:
    // A file that cannot be loaded leaves every value as it was; a save needs the file to
    // exist already, so keys of it that are not tuning values survive.
    bool loadSettings();
    bool saveSettings();
    void updateElement(AssetDefinitionFileElementSounds& element, float elapsedMs);

    int32_t next_instance_id_ = 0;
    int32_t next_list_index_ = 0;
    std::map<int32_t, ElementList*> lists_;
    bool use_every_actor_ = true;
    bool use_default_on_touch_delta_force_ = false;
    std::map<std::string, float> external_parameters_;
};
}  // namespace sound
