// The run-time record of a resolved sound event that asset sound elements
// carry. Resolving events needs the sound event system, which this build does
// not have yet, so the record stays empty until then; its pointers are never
// owned by it.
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
    std::string group_name_;
    std::string event_name_;
    FMOD::EventGroup* event_group_ = nullptr;
    int32_t event_index_ = -1;
    FMOD::Event* current_event_ = nullptr;
    std::map<std::string, int32_t> parameter_indices_;
    uint32_t play_mode_ = 0;
    bool play_requested_ = false;
    uint32_t flags_ = 0;
};
}  // namespace sound
