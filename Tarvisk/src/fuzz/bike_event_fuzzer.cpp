// Reads the input as a bike event node record ("EVT_ZVR_BIKE_ID", version 1).
// A record that is read must write one that reads back to the same values.
#include <cstring>

#include "EventNodeRoundTrip.h"
#include "Tarvisk/gamestates/BikeEventNode.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    return fuzz_support::roundTripEventNode<BikeEvent>(data, size, [](BikeEvent& node, BikeEvent& back) {
        check(std::memcmp(back.getMatrix().m, node.getMatrix().m, sizeof(node.getMatrix().m)) == 0);
        const float a[2] = {node.getForceDirectional(), node.getForceUp()};
        const float b[2] = {back.getForceDirectional(), back.getForceUp()};
        check(std::memcmp(a, b, sizeof(a)) == 0);
        check(back.getMoveActuatorToThisPose() == node.getMoveActuatorToThisPose());
        check(back.getDoBail() == node.getDoBail());
    });
}
