// Decal records: the plain-word record 900 and the versioned record 1800 read
// back what was written, other versions are refused, and cut or lying
// records are refused without changing the description.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Engine/DecalDataDescription.h"
#include "TestSupport/LogCapture.h"

namespace {

// Checks decal descriptions by sending them through bytes and back, and by feeding the loaders
// bytes that should not load. strip() builds a curved strip with recognisable values, record1800()
// turns a description into bytes, and the tests load such bytes through a ByteReader or through
// loadFromData, which also reports how many bytes it used. expectSameSettings() then compares the
// two descriptions. Other tests lay out records by hand or overwrite single words of a good one,
// so a change of layout must be carried into the byte offsets used here.
DecalDataDescription strip() {
    DecalDataDescription d;
    d.type_ = DecalDataDescription::DECAL_BEZIER;
    d.effect_id_ = 9;
    d.alignment_ = 0;
    d.material_id_ = 7;
    d.render_order_ = 120;
    d.control_points_ = {{1, 2, 3, 1}, {5, 2, -3, 0.5f}, {9, 4, 0, 1}};
    d.bezier_handles_ = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    d.max_alpha_ = 0.8f;
    d.edge_fade_ = 0.25f;
    d.width_ = 6.0f;
    d.legacy_color_[1] = 0.5f;
    d.texture_repeat_along_ = 3.0f;
    d.texture_entries_[0] = 2;
    d.texture_entries_[2] = 4;
    d.color_ = Point3D(0.1f, 0.2f, 0.3f);
    d.effect_values_[0] = 0.5f;
    d.swap_texture_axes_ = true;
    d.precalculated_alphas_ = {255, 128, 0};
    return d;
}

// The bytes are copied out because the writer is gone when this function returns. The write is
// checked with EXPECT_TRUE since GoogleTest's ASSERT macros only work in functions returning void.
std::vector<uint8_t> record1800(const DecalDataDescription& d) {
    ByteWriter writer;
    EXPECT_TRUE(d.createBinaryData(writer));
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

// Both the 1800 and the 900 test call this, so it may compare only values that both layouts bring
// back; the 1800 test checks further fields itself.
void expectSameSettings(const DecalDataDescription& a, const DecalDataDescription& b) {
    EXPECT_EQ(a.type_, b.type_);
    EXPECT_EQ(a.effect_id_, b.effect_id_);
    EXPECT_EQ(a.alignment_, b.alignment_);
    EXPECT_FLOAT_EQ(a.width_, b.width_);
    EXPECT_FLOAT_EQ(a.max_alpha_, b.max_alpha_);
    EXPECT_FLOAT_EQ(a.texture_repeat_along_, b.texture_repeat_along_);
    EXPECT_EQ(a.texture_entries_[2], b.texture_entries_[2]);
    // The fatal check leaves the helper before the loop can index past the shorter list, but the
    // calling test carries on.
    ASSERT_EQ(a.control_points_.size(), b.control_points_.size());
    for (size_t k = 0; k < a.control_points_.size(); ++k) {
        EXPECT_FLOAT_EQ(a.control_points_[k].x, b.control_points_[k].x);
        EXPECT_FLOAT_EQ(a.control_points_[k].w, b.control_points_[k].w);
    }
}

TEST(DecalRecordTest, Record1800ReadsBackEverySetting) {
    const DecalDataDescription d = strip();
    const std::vector<uint8_t> bytes = record1800(d);
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    DecalDataDescription back;
    ASSERT_TRUE(back.loadFromReader(reader, 1800));
    // Nothing may be left over: a field that was written but not read would show here even if all
    // the compared values matched.
    EXPECT_EQ(reader.getRemainingSize(), 0u);
    expectSameSettings(d, back);
    EXPECT_EQ(back.material_id_, 7);
    EXPECT_EQ(back.render_order_, 120);
    EXPECT_FLOAT_EQ(back.legacy_color_[1], 0.5f);
    EXPECT_FLOAT_EQ(back.color_.z, 0.3f);
    EXPECT_FLOAT_EQ(back.effect_values_[0], 0.5f);
    EXPECT_TRUE(back.swap_texture_axes_);
    ASSERT_EQ(back.bezier_handles_.size(), 6u);
    EXPECT_FLOAT_EQ(back.bezier_handles_[5].y, 5.0f);
    // The parentheses keep the commas of the braced list from splitting it into several macro
    // arguments.
    EXPECT_EQ(back.precalculated_alphas_, (std::vector<uint8_t>{255, 128, 0}));
    // The bound grew to hold the points.
    EXPECT_FLOAT_EQ(back.bound_.GetMin().z, -3.0f);
    EXPECT_FLOAT_EQ(back.bound_.GetMax().x, 9.0f);
    // A raw mesh keeps its grid.
    DecalDataDescription mesh;
    mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
    // A description without points is not written, so the mesh needs one point besides its grid.
    mesh.control_points_ = {{0, 0, 0, 1}};
    mesh.rows_ = 2;
    mesh.columns_ = 3;
    // Two rows of three columns are 6 vertices, so 18 floats are three per vertex and 24 bytes are
    // four per vertex. The five extra bytes below are no multiple of 6, so their number cannot be
    // derived from the grid.
    mesh.positions_.assign(18, 1.5f);
    mesh.normals_.assign(24, 200);
    mesh.extra_data_ = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> meshBytes = record1800(mesh);
    ByteReader meshReader(meshBytes.data(), static_cast<uint32_t>(meshBytes.size()), false);
    DecalDataDescription meshBack;
    ASSERT_TRUE(meshBack.loadFromReader(meshReader, 1800));
    EXPECT_EQ(meshBack.rows_, 2);
    EXPECT_EQ(meshBack.positions_, mesh.positions_);
    EXPECT_EQ(meshBack.normals_, mesh.normals_);
    EXPECT_EQ(meshBack.extra_data_, mesh.extra_data_);
    EXPECT_TRUE(meshBack.owns_geometry_);
    // Without points nothing is written.
    ByteWriter empty;
    EXPECT_FALSE(DecalDataDescription().createBinaryData(empty));
    EXPECT_EQ(empty.getBufferSize(), 0);
}

TEST(DecalRecordTest, Record900ReadsBackAndCountsItsLength) {
    DecalDataDescription d = strip();
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    const std::vector<uint8_t> bytes = d.createBinaryData900();
    // Each point takes four floats, so the record has 60 + 48 = 108 bytes. The six handles from
    // strip() would need 72 bytes by themselves and have no place in it.
    ASSERT_EQ(bytes.size(), 60u + 16u * 3u);
    DecalDataDescription back;
    uint32_t consumed = 0;
    ASSERT_TRUE(back.loadFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 900, consumed));
    // The count must match exactly, as it is how a caller learns where the record ends.
    EXPECT_EQ(consumed, bytes.size());
    expectSameSettings(d, back);
    // Raw meshes and point-less decals have no record 900.
    DecalDataDescription mesh;
    mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
    mesh.control_points_ = {{0, 0, 0, 1}};
    // An empty vector is the sign that no record 900 can be made.
    EXPECT_TRUE(mesh.createBinaryData900().empty());
    EXPECT_TRUE(DecalDataDescription().createBinaryData900().empty());
    // A raw mesh record 900 of 2 x 3 vertices and 2 extra bytes each.
    std::vector<uint8_t> raw(32 + (16 + 2) * 6, 0);
    // The second word is the effect id and the last three are the extra bytes per vertex, the rows
    // and the columns. The seven words fill bytes 0 to 27, so the positions take 28 to 99 and the
    // normals start at byte 100.
    const uint32_t words[7] = {5, 3, 0, 0, 2, 2, 3};
    std::memcpy(raw.data(), words, sizeof words);
    raw[28 + 6 * 12] = 77;  // first normal byte
    DecalDataDescription rawBack;
    ASSERT_TRUE(rawBack.loadFromData(raw.data(), static_cast<uint32_t>(raw.size()), 900, consumed));
    EXPECT_EQ(consumed, raw.size());
    EXPECT_EQ(rawBack.rows_ * rawBack.columns_, 6);
    EXPECT_EQ(rawBack.normals_[0], 77);
    EXPECT_EQ(rawBack.extra_data_.size(), 12u);
}

TEST(DecalRecordTest, OtherVersionsCutAndLyingRecordsAreRefusedAndChangeNothing) {
    LogCapture log;
    const std::vector<uint8_t> bytes = record1800(strip());
    // The bytes are a good record 1800 throughout, so only the version can be the reason for a
    // refusal.
    for (int32_t version : {501, 1000, 1400, 1700, 1900}) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        DecalDataDescription d;
        EXPECT_FALSE(d.loadFromReader(reader, version)) << version;
        uint32_t consumed = 0;
        EXPECT_FALSE(d.loadFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), version, consumed));
    }
    EXPECT_TRUE(log.has({"decal record refused", "version 1700"}));
    // Every cut of a record 1800 is refused and leaves the description as it was.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(cut), false);
        DecalDataDescription d;
        ASSERT_FALSE(d.loadFromReader(reader, 1800)) << cut;
        ASSERT_TRUE(d.control_points_.empty());
        // A new description starts with effect id 2 while the record holds 9, so a loader that
        // stored fields before noticing the cut would be caught.
        ASSERT_EQ(d.effect_id_, 2);
    }
    // Counts past the data.
    std::vector<uint8_t> lying = bytes;
    // At 16 bytes a point, 2^28 points need 2^32 bytes, which is 0 in 32 bits. A size check done
    // in 32-bit arithmetic would let this count pass.
    const int32_t many = 1 << 28;
    std::memcpy(lying.data() + 16, &many, 4);  // control point count
    ByteReader reader(lying.data(), static_cast<uint32_t>(lying.size()), false);
    DecalDataDescription d;
    EXPECT_FALSE(d.loadFromReader(reader, 1800));
    DecalDataDescription legacy = strip();
    legacy.type_ = DecalDataDescription::DECAL_SPLINE;
    std::vector<uint8_t> old = legacy.createBinaryData900();
    // The loop starts with an empty record and stops one byte short of the full one, which would
    // load.
    for (size_t cut = 0; cut < old.size(); ++cut) {
        uint32_t consumed = 0;
        ASSERT_FALSE(d.loadFromData(old.data(), static_cast<uint32_t>(cut), 900, consumed)) << cut;
    }
    // Record 900 has its count at byte 20, not at byte 16 as in record 1800.
    std::memcpy(old.data() + 20, &many, 4);
    uint32_t consumed = 0;
    EXPECT_FALSE(d.loadFromData(old.data(), static_cast<uint32_t>(old.size()), 900, consumed));
    // 65536 x 65536 vertices are 2^32, again 0 in 32 bits, so a wrapped product would look like an
    // empty mesh. The data ends right after these seven words.
    const uint32_t rawWords[7] = {5, 3, 0, 0, 2, 0x10000, 0x10000};
    EXPECT_FALSE(d.loadFromData(reinterpret_cast<const uint8_t*>(rawWords), sizeof rawWords, 900, consumed));
}

// The fuzz seeds, written by a script from the record layouts alone.
TEST(DecalRecordTest, SeedRecordsOfBothFamiliesRead) {
    const std::string seeds = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/decal_records_fuzzer/";
    for (const char* name : {"spline_900", "quad_900", "raw_mesh_900", "spline_1800", "bezier_1800", "raw_mesh_1800"}) {
        SCOPED_TRACE(name);
        std::ifstream in(seeds + name, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. A seed that cannot be opened gives an empty string, which the size
        // check below reports.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1u);
        // The first byte of a seed selects the record family, 1 for record 1800 and 0 for record
        // 900, and the record itself starts after it.
        const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + 1;
        const uint32_t size = static_cast<uint32_t>(bytes.size() - 1);
        DecalDataDescription d;
        if (bytes[0] == 1) {
            ByteReader reader(record, size, false);
            ASSERT_TRUE(d.loadFromReader(reader, 1800));
            EXPECT_EQ(reader.getRemainingSize(), 0u);
            EXPECT_EQ(d.material_id_, 7);
        } else {
            uint32_t consumed = 0;
            ASSERT_TRUE(d.loadFromData(record, size, 900, consumed));
            // Unlike the 1800 branch, this one accepts bytes left over after the record.
            EXPECT_LE(consumed, size);
        }
        // Only raw_mesh_900 meets both conditions and expects 3; raw_mesh_1800 has selector 1 and
        // so expects 9 like the others.
        EXPECT_EQ(d.effect_id_, d.type_ == DecalDataDescription::DECAL_RAW_MESH && bytes[0] == 0 ? 3 : 9);
        if (d.type_ != DecalDataDescription::DECAL_RAW_MESH || bytes[0] == 1) {
            EXPECT_EQ(d.control_points_.size(), 3u);
        }
    }
}

}  // namespace
