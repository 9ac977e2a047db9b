// Reads the input as a bike event node record ("EVT_ZVR_BIKE_ID", version 1).
// A record that is read must write one that reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Log.h"
#include "Tarvisk/gamestates/BikeEventNode.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::getInstance().setOutputTargets(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    BikeEvent node;
    if (!node.onDeserializeEvent(reader)) return 0;
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    BikeEvent back;
    check(back.onDeserializeEvent(again));
    check(std::memcmp(back.getMatrix().m, node.getMatrix().m, sizeof(node.getMatrix().m)) == 0);
    const float a[2] = {node.getForceDirectional(), node.getForceUp()};
    const float b[2] = {back.getForceDirectional(), back.getForceUp()};
    check(std::memcmp(a, b, sizeof(a)) == 0);
    check(back.getMoveActuatorToThisPose() == node.getMoveActuatorToThisPose());
    check(back.getDoBail() == node.getDoBail());
    return 0;
}
