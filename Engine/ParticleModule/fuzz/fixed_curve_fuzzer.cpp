// Any bytes as an "FC" record and as the curve's text: refused or read, and a
// read curve samples finite times without touching memory it does not own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/FixedCurve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FixedCurve curve;
    ByteReader r(data, static_cast<uint32_t>(size), false);
    if (curve.readBinary(r)) {
        for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f, 1e30f}) (void)curve.getValue(t, 0.5f);
    }
    FixedCurve text;
    if (text.fromString(std::string(reinterpret_cast<const char*>(data), size))) {
        for (float t : {0.0f, 0.5f, 1.0f}) (void)text.getValue(t, -0.5f);
    }
    return 0;
}
