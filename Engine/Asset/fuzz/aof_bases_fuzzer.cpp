// Reads the input as an ambient-occlusion bases file and as one field cache
// record: whatever the counts claim, reading stays inside the input and a
// refused file adds no base.
#include <cstdint>

#include "Asset/AOFScene.h"
#include "Kernel/ByteReader.h"
#include "ModelReaderFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    {
        AOFScene scene;
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        if (!scene.loadBases(reader, "fuzz.aob")) model_reader_fuzzing::check(scene.getNumRegisteredBases() == 0);
    }
    {
        ref_ptr<AOFBase> base(new AOFBase());
        ByteReader record(data, static_cast<uint32_t>(size), false);
        if (base->readRecord(record, "fuzz.aof")) {
            model_reader_fuzzing::check(base->getTexture() != nullptr);
            model_reader_fuzzing::check(record.getIter() <= size);
        }
    }
    model_reader_fuzzing::deleteReleasedBuffers();
    return 0;
}
