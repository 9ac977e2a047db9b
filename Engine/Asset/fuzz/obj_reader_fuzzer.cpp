// Reads the input as OBJ text, with and without the axis flag; see ModelReaderFuzzing.h for the checks.
#include "Asset/ms3d/OBJFile.h"
#include "ModelReaderFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return initialiseModelReaderFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzModelReader<OBJFile>(data, size); }
