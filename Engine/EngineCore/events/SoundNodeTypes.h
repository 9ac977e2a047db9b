// The sound node types a running event module knows: the sound event and the two jukebox events, with the
// manager that frame-moves the sound events near an actuator or the camera. The module sits below the engine
// root that holds them, so whoever installs the module registers them.
#pragma once

class EventModule;

namespace sound_nodes {
// A type or manager the module has already keeps its own.
void registerWith(EventModule& module);
}  // namespace sound_nodes
