// Reads the input as a weapon event node record ("EVT_FX_ID", versions 1 to
// 3). A record that is read must write one that reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Core/Kernel/Log.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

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
    FxEvent node;
    if (!node.onDeserializeEvent(reader)) return 0;
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    FxEvent back;
    check(back.onDeserializeEvent(again));
    check(back.getParticleFile() == node.getParticleFile() && back.getWeaponFile() == node.getWeaponFile());
    check(back.getEventName() == node.getEventName() && back.getFxToActuatorPos() == node.getFxToActuatorPos());
    check(back.getLifetimeMax() == node.getLifetimeMax() && back.getBulletLife() == node.getBulletLife());
    return 0;
}
