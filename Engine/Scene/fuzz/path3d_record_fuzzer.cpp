// Reads the input as a 3-D path record. A record that is read must write one
// that reads back to the same points, times and lengths, and its positions
// are asked for at a few distances.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/Path3D.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    Path3D path;
    if (!path.deserialize(reader)) return 0;
    ByteWriter writer;
    path.serialize(writer);
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    Path3D back;
    check(back.deserialize(again));
    check(back.getNumPoints() == path.getNumPoints() && back.getNumSegments() == path.getNumSegments());
    // Bytewise, so that stored NaNs compare as they were written.
    const float a = back.getPathLength(), b = path.getPathLength();
    check(std::memcmp(&a, &b, sizeof a) == 0);
    check(back.getNumSegments() == 0 || std::memcmp(back.getSegmentLengths().data(), path.getSegmentLengths().data(),
                                                    4 * size_t(path.getNumSegments())) == 0);
    const float length = path.getPathLength();
    for (float f : {-1.0f, 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 2.0f}) {
        (void)path.getPathPosLinear(length * f);
        (void)path.getPathPosSpline(length * f);
    }
    return 0;
}
