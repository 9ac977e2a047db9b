// Reads the input as a turret instance data block: the first byte is the
// version the asset file stored beside it, the rest the block. A block read
// whole must write one that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/vehicle/turrets/TurretInstanceData.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const int32_t version = data[0];
    const uint32_t blockSize = static_cast<uint32_t>(size - 1);
    ByteReader reader(data + 1, blockSize, false);
    TurretInstanceData record;
    const TurretDataReadResult result = TurretInstanceDataReader::read(reader, version, record);
    check(reader.getIter() <= blockSize);
    check(record.path_name_.size() <= blockSize);
    if (result != TurretDataReadResult::Complete || version != TurretInstanceData::kVersion) return 0;
    ByteWriter writer;
    writeTurretInstanceData(writer, record);
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    TurretInstanceData back;
    check(TurretInstanceDataReader::read(again, version, back) == TurretDataReadResult::Complete);
    ByteWriter second;
    writeTurretInstanceData(second, back);
    check(second.getBufferSize() == writer.getBufferSize());
    check(std::memcmp(second.getBuffer(), writer.getBuffer(), static_cast<size_t>(writer.getBufferSize())) == 0);
    return 0;
}
