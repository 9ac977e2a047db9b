/*
 * Builds a HealthComponent from the definition's parameters and adds it to the instance. The two
 * animations are found by comparing their identifiers with the names given, so they must already
 * be among the instance's components. Health and reset time start from the class defaults.
 */
#include "Korvane/components/HealthComponentListener.h"

#include <string>

#include "Asset/AssetInstance.h"
#include "Korvane/components/AssetAnimationHooks.h"
#include "Korvane/components/HealthComponent.h"

bool HealthComponentListener::onCreateComponent(AssetInstance* instance, const ComponentParamList& params,
                                                ByteReader& reader, uint32_t version) {
    (void)reader;
    (void)version;
    if (!instance) return false;
    std::string shotName;
    std::string resetName;
    float health = kDefaultHealth;
    float resetTime = kDefaultResetSeconds;
    bool triggerNodes = false;
    getParamValueFromKey(params, "shot_animation_name_", shotName);
    getParamValueFromKey(params, "reset_animation_name_", resetName);
    getParamValueFromKey(params, "health_", health);
    getParamValueFromKey(params, "reset_time_", resetTime);
    getParamValueFromKey(params, "trigger_event_nodes_", triggerNodes);

    // Later matches win; a name equal to both makes only the shot animation.
    AnimationPlayback* shot = nullptr;
    AnimationPlayback* reset = nullptr;
    AnimationComponentCursor cursor(instance->getAllComponents());
    while (AssetComponent* component = cursor.nextAnimationComponent()) {
        // Only components that offer the playback interface can be linked; others are skipped. A
        // name without a match leaves its pointer null, which HealthComponent checks before each
        // use.
        AnimationPlayback* playback = dynamic_cast<AnimationPlayback*>(component);
        if (!playback) continue;
        if (playback->getAnimationIdentifier() == shotName)
            shot = playback;
        else if (playback->getAnimationIdentifier() == resetName)
            reset = playback;
    }
    // The reference holds the new component while it is set up, until the instance's list has it.
    ref_ptr<HealthComponent> component(new HealthComponent(health, resetTime, shot, reset, triggerNodes));

    std::string group;
    std::string event;
    std::string property;
    float triggerTime = 0.0f;
    bool useWarning = false;
    getParamValueFromKey(params, "sound_warning_group_name", group);
    getParamValueFromKey(params, "sound_warning_event_name", event);
    getParamValueFromKey(params, "sound_custom_property", property);
    getParamValueFromKey(params, "sound_warning_trigger_time", triggerTime);
    getParamValueFromKey(params, "use_warning_sound", useWarning);
    // Without this call the component keeps its warning sound switched off, whatever the other
    // sound parameters say.
    if (useWarning) component->initWarningSound(group, event, property, triggerTime, true);
    instance->addComponent(component.get());
    return true;
}
