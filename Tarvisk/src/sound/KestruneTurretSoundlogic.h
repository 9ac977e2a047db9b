// The sound logic of a shooter's turret seat: it reads the turret sound
// behaviour file, loads the FMOD projects and preloads the groups it names,
// builds one behaviour prototype per described turret sound (hover, rail,
// weapon switch, missile lock), makes the sound effects, and triggers every
// effect once per frame with the turret the shooter sits in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tarvisk/sound/SoundLogic.h"

class KestruneTurretSoundlogic : public SoundLogic {
public:
    static constexpr int32_t kSoundingFrames = 10;
    static constexpr const char* kBehaviorFile = "media:/sound/behavior/turret_sound.xml";

    // Built for the shooter's controller type (0 human, 1 AI, 2 network, 3 nobody).
    explicit KestruneTurretSoundlogic(int32_t controllerType);
    ~KestruneTurretSoundlogic() override;

    void init(void* rider, int flag) override;
    // Stops every behaviour and starts the warm-up again.
    void reset() override;
    void update(void* turret) override;
    void replaceSoundBehavior(const std::string& name, const std::string& groupPath, const std::string& newName,
                              const std::string& paramFileName) override;
    void setActive(bool active) override {
        active_ = active;
        SoundLogic::setActive(active);
    }
    void setEventMode(unsigned int mode) override;
    void applyEventProperties() override;
    void createSoundBehaviors() override;
    void loadSoundEffects() override;

    int32_t getControllerType() const { return controller_type_; }
    const std::string& getSetName() const { return set_name_; }
    const std::string& getPropertyCategory() const { return category_; }
    // The prototype of a description, or null for an id without a turret behaviour.
    static ref_ptr<sound::TriggerSoundBehavior> makePrototype(const sound::SoundBehavior& d, int32_t controllerType);

private:
    void registerPrototype(const sound::SoundBehavior& d);

    int32_t controller_type_;
    std::string set_name_;
    std::string category_;
    std::vector<std::string> counted_projects_;
};
