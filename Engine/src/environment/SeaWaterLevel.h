// The level's sea: whether it is on and the height of its surface, for the
// terrain's surface-height query and the water techniques. Its settings file
// belongs to the weather subsystem, which this build does not have: loading
// one is refused, logged, and the sea stays off.
#pragma once

#include <string>

#include "Engine/AbstractEntity.h"

class SeaWaterLevel : public AbstractEntity {
public:
    SeaWaterLevel();
    ENTITY_TYPE_OPERATIONS(SeaWaterLevel)
    void Init(const char*) override {}
    void Render() override {}

    // The sea of the level, the one made last that still exists, or none.
    static SeaWaterLevel* current() { return current_; }
    bool isEnabled() const { return enabled_; }
    float getLevelHeight() const { return level_height_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setLevelHeight(float height) { level_height_ = height; }
    bool loadFromSettingsFile(const std::string& path);

protected:
    ~SeaWaterLevel() override;

private:
    static inline SeaWaterLevel* current_ = nullptr;
    bool enabled_ = false;
    float level_height_ = 0.0f;
};
