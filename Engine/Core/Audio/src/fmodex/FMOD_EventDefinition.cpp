/*
 * Brings a sound event description to its initial state, for new objects and for reused ones. The
 * constructor fills just the property slots, since the member initialisers in the class set
 * everything else.
 */
#include "Audio/fmodex/FMOD_EventDefinition.h"

namespace sound {
namespace {
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 10000.0f;
constexpr int32_t kDefaultPriority = 128;
constexpr float kDefaultVolume = 1.0f;
}  // namespace

FMOD_EventDefinition::FMOD_EventDefinition() { resetPropertyValues(); }

FMOD_EventDefinition::~FMOD_EventDefinition() { resetFields(); }

void FMOD_EventDefinition::reset() {
    resetFields();
    resetPropertyValues();
}

// The FMOD pointers are dropped here, not released. The default values repeat the member
// initialisers in the class and have to change together with them.
void FMOD_EventDefinition::resetFields() {
    group_ = nullptr;
    event_ = nullptr;
    streamed_ = 0;
    event_index_ = -1;
    parameter_indices_.clear();
    group_name_.clear();
    event_name_.clear();
    category_ = "default";
    active_ = false;
    oneshot_ = 0;
    properties_read_ = false;
    min_distance_ = kDefaultMinDistance;
    max_distance_ = kDefaultMaxDistance;
    priority_ = kDefaultPriority;
    volume_ = kDefaultVolume;
}

// A slot has to be read back through the same union member, f or i, that is written here.
void FMOD_EventDefinition::resetPropertyValues() {
    property_values_[0].f = 1.0f;
    property_values_[1].f = 1.0f;
    property_values_[2].f = 1.0f;
    property_values_[3].f = kDefaultMaxDistance;
    property_values_[4].f = 1.0f;  // the event's doppler scale
    property_values_[5].i = 1;
    property_values_[6].i = 0;
    property_values_[7].i = kDefaultPriority;
    property_values_[8].f = 1.0f;
    property_values_[9].i = 0;
    property_values_[10].f = 1.0f;
    for (int i = 11; i < kPropertyValueCount; ++i) property_values_[i].i = 0;
}
}  // namespace sound
