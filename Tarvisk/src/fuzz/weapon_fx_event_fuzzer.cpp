// Reads the input as a weapon event node record ("EVT_FX_ID", versions 1 to
// 3). A record that is read must write one that reads back to the same values.
#include "EventNodeRoundTrip.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    return fuzz_support::roundTripEventNode<FxEvent>(data, size, [](const FxEvent& node, const FxEvent& back) {
        check(back.getParticleFile() == node.getParticleFile() && back.getWeaponFile() == node.getWeaponFile());
        check(back.getEventName() == node.getEventName() && back.getFxToActuatorPos() == node.getFxToActuatorPos());
        check(back.getLifetimeMax() == node.getLifetimeMax() && back.getBulletLife() == node.getBulletLife());
    });
}
