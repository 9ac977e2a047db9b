// The plain description of one sound event that sound-making objects keep
// and copy by value; it points at FMOD objects without owning them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace FMOD {
class EventGroup;
class Event;
}  // namespace FMOD

namespace sound {
struct FMOD_EventDefinition {
    static constexpr int kPropertyValueCount = 16;
    // What the user's own property slots hold until set: the floats and ints
    // of the event's usual volume, distances, priority and doppler settings.
    union PropertyValue {
        float f;
        int32_t i;
    };

    FMOD_EventDefinition();
    FMOD_EventDefinition(const FMOD_EventDefinition& other) = default;
    FMOD_EventDefinition& operator=(const FMOD_EventDefinition& other) = default;
    ~FMOD_EventDefinition();

    // Every member back to its initial value except max_playbacks_.
    void reset();

    FMOD::EventGroup* group_ = nullptr;
    FMOD::Event* event_ = nullptr;
    uint32_t streamed_ = 0;
    int32_t event_index_ = -1;
    std::map<std::string, int32_t> parameter_indices_;
    int32_t max_playbacks_ = 1;
    std::string group_name_;
    std::string event_name_;
    std::string category_ = "default";
    bool active_ = false;
    int32_t oneshot_ = 0;
    bool properties_read_ = false;
    float min_distance_ = 1.0f;
    float max_distance_ = 10000.0f;
    int32_t priority_ = 128;
    float volume_ = 1.0f;
    PropertyValue property_values_[kPropertyValueCount];

private:
    void resetFields();
    void resetPropertyValues();
};

// Result of the steal-if-quietest lookups: invalid_ 1 when no usable event came.
struct StealEvent {
    uint32_t invalid_ = 1;
    FMOD::Event* event_ = nullptr;
};
}  // namespace sound
