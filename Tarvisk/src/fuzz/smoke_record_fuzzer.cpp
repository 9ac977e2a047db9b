// Reads the input as a smoke power-up's stored record: the first byte is the
// version the level stored beside it, the rest the record. A record read
// whole must write one that reads back to the same values and bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/powerups/KestrunePowerupListener.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const int32_t version = static_cast<int8_t>(data[0]);
    const uint32_t recordSize = static_cast<uint32_t>(size - 1);
    ByteReader reader(data + 1, recordSize, false);
    KestrunePowerupListener::SmokeRecord record;
    const bool ok = KestrunePowerupListener::readSmokeRecord(reader, version, record);
    check(reader.getIter() <= recordSize);
    check(record.container.size() <= KestrunePowerupListener::kMaxTextBytes);
    check(record.trigger.size() <= KestrunePowerupListener::kMaxTextBytes);
    if (!ok) {
        check(record.container.empty() && record.trigger.empty() && record.turretId == -1);
        return 0;
    }
    ByteWriter writer;
    KestrunePowerupListener::writeSmokeRecord(writer, record);
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    KestrunePowerupListener::SmokeRecord back;
    check(KestrunePowerupListener::readSmokeRecord(again, KestrunePowerupListener::kInstanceDataVersion, back));
    check(back.container == record.container && back.trigger == record.trigger && back.turretId == record.turretId);
    ByteWriter second;
    KestrunePowerupListener::writeSmokeRecord(second, back);
    check(second.getBufferSize() == writer.getBufferSize());
    check(std::memcmp(second.getBuffer(), writer.getBuffer(), static_cast<size_t>(writer.getBufferSize())) == 0);
    return 0;
}
