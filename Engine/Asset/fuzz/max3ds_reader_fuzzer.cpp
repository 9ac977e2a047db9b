// Reads the input as a 3DS model, with and without baked node transforms; see ModelReaderFuzzing.h for the checks.
#include "Asset/ms3d/Max3DSFile.h"
#include "ModelReaderFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzModelReader<Max3DSFile>(data, size);
}
