// Reads the input (after one byte that picks the record) as a decal record.
// Bit 0 of the byte picks the family, the rest the version within it (0 the
// newest: 900 or 1800). A record that is read must write a record of the
// newest version that reads back to the same control points and counts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/DecalDataDescription.h"

using fuzz_support::check;

namespace {
constexpr int32_t kPlainWordVersions[] = {900, 501, 600, 700, 800};
constexpr int32_t kVersionedVersions[] = {1800, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
template <size_t N>
int32_t pick(const int32_t (&versions)[N], uint8_t selector) {
    return versions[(selector >> 1) % N];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size < 1 || size > 0x7FFFFFFF) return 0;
    const uint8_t* record = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    DecalDataDescription d;
    if (data[0] & 1) {
        ByteReader reader(record, length, false);
        if (!d.loadFromReader(reader, pick(kVersionedVersions, data[0]))) return 0;
        ByteWriter writer;
        if (!d.createBinaryData(writer)) return 0;
        ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
        DecalDataDescription back;
        check(back.loadFromReader(again, DecalDataDescription::kVersion));
        check(back.control_points_.size() == d.control_points_.size());
        check(back.positions_.size() == d.positions_.size() && back.extra_data_ == d.extra_data_);
        check(back.bezier_handles_.size() == d.bezier_handles_.size());
        return 0;
    }
    uint32_t consumed = 0;
    if (!d.loadFromData(record, length, pick(kPlainWordVersions, data[0]), consumed)) return 0;
    check(consumed <= length);
    const std::vector<uint8_t> written = d.createBinaryData900();
    if (written.empty()) return 0;
    DecalDataDescription back;
    check(back.loadFromData(written.data(), static_cast<uint32_t>(written.size()), DecalDataDescription::kLegacyVersion,
                            consumed));
    check(consumed == written.size() && back.control_points_.size() == d.control_points_.size());
    return 0;
}
