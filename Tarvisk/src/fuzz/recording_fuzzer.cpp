// Reads the input as an object recording of a binary recorder named "FuzzRecorder". A recording that is read
// must write a record that reads back into a fresh recorder to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Engine/events/ObjectRecording.h"
#include "EventNodeRoundTrip.h"

namespace {
class FuzzRecorder : public BinObjectRecorder {
public:
    FuzzRecorder() : BinObjectRecorder("FuzzRecorder") {}
    ref_ptr<objectRecordingBase> createInstance() const override { return new FuzzRecorder(); }
    ref_ptr<objectRecordingBase> clone() const override { return createInstance(); }
    void grabSample(ByteWriter& writer) override { writer.writeInt(0); }
    void pushSample(ByteReader*, int, float) override {}
};

std::vector<uint8_t> bytesOf(const objectRecordingBase& r) {
    ByteWriter writer;
    r.serialize(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    ref_ptr<FuzzRecorder> recording = new FuzzRecorder();
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!recording->deserialize(reader)) return 0;
    const std::vector<uint8_t> written = bytesOf(*recording);
    if (written.empty()) return 0;  // a record of no samples writes nothing
    ref_ptr<FuzzRecorder> copy = new FuzzRecorder();
    ByteReader again(written.data(), static_cast<uint32_t>(written.size()), false);
    if (!copy->deserialize(again) || bytesOf(*copy) != written) std::abort();
    return 0;
}
