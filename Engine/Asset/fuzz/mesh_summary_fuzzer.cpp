// Reads the input as a mesh summary record. A record that reads must write
// back to bytes that read to the same summary.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

#include "Asset/ms3d/M3DFileInfoContent.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0xFFFFFFFFu) return 0;
    M3DFileInfoContent info;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!info.read(reader)) return 0;
    ByteWriter once;
    info.write(once);
    M3DFileInfoContent back;
    ByteReader again(once.getBuffer(), static_cast<uint32_t>(once.getBufferSize()), false);
    check(back.read(again));
    ByteWriter twice;
    back.write(twice);
    check(once.getBufferSize() == twice.getBufferSize());
    check(std::memcmp(once.getBuffer(), twice.getBuffer(), static_cast<size_t>(once.getBufferSize())) == 0);
    return 0;
}
