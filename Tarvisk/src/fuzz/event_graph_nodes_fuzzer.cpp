// Reads the input as the own record of one event-graph node type: the first
// byte picks the type (the trigger family, the actuator events, gameplay
// messages, map markers, camera, particle and waypoint events), the rest is
// the record. A record that is read must write one that reads back to the
// same bytes.
#include <cstddef>
#include <cstdint>

#include "EventNodeRoundTrip.h"
#include "EngineCore/events/CamEvent.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "Korvane/gameplay/WaypointEvent.h"
#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    using namespace fuzz_support;
    if (size == 0) return 0;
    const uint8_t* record = data + 1;
    const size_t rest = size - 1;
    // The order of the seeds that write_event_seeds.py writes.
    switch (data[0] % 15) {
    case 0: return roundTripOwnRecord<TriggerAABB>(record, rest);
    case 1: return roundTripOwnRecord<TriggerSphere>(record, rest);
    case 2: return roundTripOwnRecord<TriggerPoly>(record, rest);
    case 3: return roundTripOwnRecord<TriggerSpline>(record, rest);
    case 4: return roundTripOwnRecord<TriggerCounter>(record, rest);
    case 5: return roundTripOwnRecord<TriggerRand>(record, rest);
    case 6: return roundTripOwnRecord<TriggerTimer>(record, rest);
    case 7: return roundTripOwnRecord<TriggerOrientedPoint>(record, rest);
    case 8: return roundTripOwnRecord<ActuatorEvent>(record, rest);
    case 9: return roundTripOwnRecord<ActuatorAlignmentEvent>(record, rest);
    case 10: return roundTripOwnRecord<EventGameplayMessage>(record, rest);
    case 11: return roundTripOwnRecord<MapMarkerEvent>(record, rest);
    case 12: return roundTripOwnRecord<CamEvent>(record, rest);
    case 13: return roundTripOwnRecord<ParticleEvent>(record, rest);
    default: return roundTripOwnRecord<WaypointEvent>(record, rest);
    }
}
