// Reads the input as a Milkshape model; see ModelReaderFuzzing.h for the checks.
#include "Asset/ms3d/Milkshape3DFile.h"
#include "ModelReaderFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzModelReader<Milkshape3DFile>(data, size);
}
