// Reads the input as an object recording of a binary recorder named "FuzzRecorder". A recording that is read
// must write a record that reads back into a fresh recorder to the same bytes.
#include <cstddef>
#include <cstdint>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/ObjectRecording.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    return fuzz_support::roundTripBytes(
        data, size, [] { return ref_ptr<FuzzRecorder>(new FuzzRecorder()); },
        [](ref_ptr<FuzzRecorder>& r, ByteReader& reader) { return r->deserialize(reader); },
        [](const ref_ptr<FuzzRecorder>& r, ByteWriter& writer) { r->serialize(writer); });
}
