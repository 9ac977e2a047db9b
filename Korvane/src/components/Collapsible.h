// A target that collapses when it has taken enough damage from accepted
// weapons or when one of its break events reaches it: it plays its collapse
// animation and sound, starts its break effects, passes its chained events to
// the other collapsibles and posts a message; after its reset time it stands
// again. Standing and collapsed, it runs a different set of idle effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFileTypeElement.h"
#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/Shootable.h"

class AssetBullet;
class CollapsibleManager;

// Its health counts whole points; a collapsed one stays off the weapons' homing list.
class Collapsible : public Shootable {
public:
    using EffectList = std::vector<ref_ptr<AttachedParticleEffect>>;

    static constexpr const char* kShootableName = "Collapsible";
    static constexpr const char* kSoundGroup = "zod/collapsible";
    // What a definition that names no health or reset time gets: one hit collapses it, and it stays down.
    static constexpr int32_t kDefaultHealth = 1;
    static constexpr float kDefaultResetTimeSeconds = 0.0f;

    Collapsible(CollapsibleManager* manager, int32_t index, ref_ptr<AssetInstance> instance,
                const ComponentParamList& params);
    ~Collapsible() override;
    Collapsible(const Collapsible&) = delete;
    Collapsible& operator=(const Collapsible&) = delete;

    // A hit by a bullet of the weapon type with that name and damage: false when it is not taken (no instance,
    // down already, a refused weapon). The damage counts in whole points, truncated toward zero.
    bool shotByWeapon(const std::string& weaponTypeName, float damage);
    // A bullet's hit, taken as a hit by its weapon type with its damage; false for no bullet.
    bool shot(AssetBullet* bullet) override;
    // The instance's world pose; a zero matrix without an instance.
    matrix_t getShootablePose() override;
    // Whole percent of the initial health, truncated; 0 once the health is 0 or less.
    int32_t getHealthAsPercentage() override;

    // Collapsing again while this collapse is still passing on its events does nothing, so a chain of events
    // that leads back here ends.
    void collapse();
    void reset();
    void update(float frameTimeMs);
    bool acceptsWeapon(const std::string& weaponTypeName) const;
    bool loadParticleEffects(const std::string& name, EffectList& out, bool create);

    int32_t getIndex() const { return index_; }
    float getResetTime() const { return reset_time_; }
    double getResetDeadline() const { return reset_deadline_; }
    bool isCollapsing() const { return collapsing_; }
    bool isPathBlocking() const { return path_blocking_; }
    bool isInitiallyPathBlocking() const { return initially_path_blocking_; }
    int32_t getTriggerDistance() const { return trigger_distance_; }
    const Point3D& getTopCenter() const { return top_center_; }
    const ref_ptr<AssetInstance>& getAssetInstance() const { return instance_; }
    const std::string& getBreakEvent() const { return break_event_; }
    const std::vector<std::string>& getBreakEvents() const { return break_events_; }
    const std::vector<std::string>& getMessagesSentOnBreak() const { return messages_on_break_; }
    const std::vector<std::string>& getCollapsibleByWeapons() const { return by_weapons_; }
    const std::vector<std::string>& getIgnoredWeapons() const { return ignored_weapons_; }
    const std::vector<int32_t>& getImpactFrames() const { return impact_frames_; }
    const std::vector<std::string>& getSplineNames() const { return spline_names_; }
    const std::string& getCollapseSound() const { return collapse_sound_; }
    const std::string& getAnnouncementEventName() const { return announcement_event_name_; }
    const EffectList& getBreakEffects() const { return break_effects_; }
    const EffectList& getIdleCollapsedEffects() const { return idle_collapsed_effects_; }
    const EffectList& getIdleStandingEffects() const { return idle_standing_effects_; }

private:
    void readParams(const ComponentParamList& params);
    void preloadCollapseSound();
    matrix_t pivotPose(const AttachedParticleEffect& effect) const;
    void followPivots(EffectList& effects, bool advance, float frameTimeMs) const;
    static void releaseEffects(EffectList& effects);

    int32_t index_;
    Point3D top_center_;
    double reset_deadline_ = 0.0;
    float reset_time_ = kDefaultResetTimeSeconds;
    int32_t trigger_distance_ = 0;
    bool initially_path_blocking_ = false;
    bool path_blocking_ = false;
    std::vector<int32_t> impact_frames_;
    ref_ptr<AssetInstance> instance_;
    std::vector<std::string> spline_names_;
    std::string announcement_event_name_;
    std::string collapse_sound_;
    std::string break_event_;
    std::vector<std::string> break_events_;
    std::vector<std::string> messages_on_break_;
    EffectList break_effects_;
    EffectList idle_collapsed_effects_;
    EffectList idle_standing_effects_;
    CollapsibleManager* manager_;
    std::vector<std::string> by_weapons_;
    std::vector<std::string> ignored_weapons_;
    bool collapsing_ = false;
};
