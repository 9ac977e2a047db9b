// Any bytes must be read or refused without fault, with and without header.
#include <cstddef>
#include <cstdint>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        Settings s;
        int version = 0;
        s.deserialize(reader, &version);
    }
    {
        ByteReader reader(data, static_cast<uint32_t>(size), false);
        Settings s;
        s.set("a", 1);
        s.set("b", 2.0f);
        s.deserializeVersion(reader, 0);
    }
    return 0;
}
