// Decal records: the plain-word records 501 to 900 and the versioned records
// 1000 to 1800 read what their layouts hold, 900 and 1800 read back what was
// written, other versions are refused, and cut or lying records are refused
// without changing the description.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Graphics/DecalDataDescription.h"
#include "TestSupport/LogCapture.h"

namespace {

// Builds the decal most tests here start from. Its values differ from those a fresh description
// holds (effect 9 instead of 2, render order 120 instead of 100, material 7 instead of -1), so a
// field that a reader skips shows up as a wrong value and not as a lucky match.
DecalDataDescription strip() {
    DecalDataDescription d;
    d.type_ = DecalDataDescription::DECAL_BEZIER;
    d.effect_id_ = 9;
    d.alignment_ = 0;
    d.material_id_ = 7;
    d.render_order_ = 120;
    // The extremes matter: z = -3 of the second point and x = 9 of the third are what the bound is
    // compared with after loading.
    d.control_points_ = {{1, 2, 3, 1}, {5, 2, -3, 0.5f}, {9, 4, 0, 1}};
    // Six handles for three points, two per point: version 1400 refuses any other ratio, so
    // changing one list without the other breaks the tests that run through that version.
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

// Copies the bytes out, because the writer and its buffer end with this function. The check is an
// EXPECT since a gtest ASSERT can't be used in a function that returns a value.
std::vector<uint8_t> record1800(const DecalDataDescription& d) {
    ByteWriter writer;
    EXPECT_TRUE(d.createBinaryData(writer));
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

// Little-endian words of a plain-word record, as the older tools laid them out.
class WordRecord {
public:
    // Appends the lowest byte first, whatever the byte order of the machine. The cast to unsigned
    // makes the shift well defined for negative values: -1 becomes four bytes 0xFF, 0x10001
    // becomes 01 00 01 00.
    WordRecord& i(int32_t v) {
        for (int b = 0; b < 4; ++b) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
        return *this;
    }
    // Passes the bit pattern on unchanged, not the number converted to an integer: 1.0f is
    // 0x3F800000 and is stored as 00 00 80 3F.
    WordRecord& f(float v) {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return i(bits);
    }
    // Appends n equal bytes, for the parts of a record that are not words. Like the other
    // appenders it returns the record itself, so calls can be chained in layout order.
    WordRecord& bytes(size_t n, uint8_t value) {
        bytes_.insert(bytes_.end(), n, value);
        return *this;
    }
    const std::vector<uint8_t>& data() const { return bytes_; }

private:
    // Grows only at the end, so the order of the calls is the layout of the record.
    std::vector<uint8_t> bytes_;
};

// A shaped record 700 (12-byte points) or 800 (16-byte points) with three points.
std::vector<uint8_t> shaped700or800(int32_t version) {
    WordRecord r;
    // The last word is the point count and has to agree with the loop below. The head is 13 words,
    // 52 bytes: with three points that makes 52 + 36 = 88 bytes for version 700 and 52 + 48 = 100
    // for version 800.
    r.i(DecalDataDescription::DECAL_BSPLINE).i(4).i(2).f(1.5f).f(2.0f).i(0).i(3);
    // The fourth value is read back as the width (6) and the sixth as the sample distance (3).
    r.f(0.5f).f(0.25f).f(2.0f).f(6.0f).f(1.0f).f(3.0f);
    for (int k = 0; k < 3; ++k) {
        r.f(3.0f * static_cast<float>(k)).f(1.0f).f(-static_cast<float>(k));
        // Only version 800 stores a w. A 700 record leaves it out, and the reader is expected to
        // fill in 1.
        if (version == 800) r.f(0.5f);
    }
    return r.data();
}

// A raw mesh of rows x columns vertices: positions 0, 1, 2, ..., normals 9.
WordRecord& meshTail(WordRecord& r, int32_t rows, int32_t columns, int32_t extraPerVertex) {
    // Three floats per vertex, numbered through, so the last one tells whether the whole array was
    // read: for 2 x 3 vertices it is 17.
    for (int32_t k = 0; k < rows * columns * 3; ++k) r.f(static_cast<float>(k));
    // Four normal bytes per vertex follow, then the extra bytes, filled with another value (6) so
    // that an offset slipping from one array into the other is noticed.
    r.bytes(static_cast<size_t>(rows * columns * 4), 9);
    return r.bytes(static_cast<size_t>(rows * columns * extraPerVertex), 6);
}

// The head is six words, 24 bytes, with no word for the type or for extra bytes. A 2 x 3 mesh adds
// 6 * (12 + 4) = 96 bytes, 120 in all.
std::vector<uint8_t> raw501(int32_t rows, int32_t columns) {
    WordRecord r;
    r.i(3).i(1).i(rows).i(columns).f(2.0f).f(4.0f);
    return meshTail(r, rows, columns, 0).data();
}

// Writes a description in the field layout of an older versioned record.
std::vector<uint8_t> recordOfVersion(const DecalDataDescription& d, int32_t version) {
    // The order of the writes is the format, and each version test marks where a field entered or
    // changed. It is kept apart from the production writer, which writes the newest layout only,
    // and a test compares the two at version 1800.
    ByteWriter w;
    for (int32_t v : {d.type_, d.effect_id_, d.alignment_, d.material_id_}) w.writeInt(v);
    // The count follows four words, so it lies at byte 16. The test of lying counts overwrites it
    // there, and a field put in front would break that test.
    w.writeInt(static_cast<int32_t>(d.control_points_.size()));
    if (version >= 1100) w.writeInt(d.render_order_);
    for (float f : {d.texture_repeat_along_, d.texture_repeat_across_, d.max_alpha_, d.edge_fade_, d.fade_steps_,
                    d.width_, d.cable_slack_}) {
        w.writeFloat(f);
    }
    // These values go between the cable slack and the sample distance, not at the end, so a reader
    // that misses the version test shifts everything after them.
    if (version >= 1500) w.write32(d.legacy_color_, sizeof d.legacy_color_);
    w.writeFloat(d.sample_distance_);
    if (version >= 1200) {
        w.write32(d.effect_values_, sizeof d.effect_values_);
        w.writePoint3D(d.color_);
        w.writePoint3D(d.second_color_);
    }
    if (version >= 1600) w.writeBool(d.swap_texture_axes_);
    // The size is in bytes: version 1600 alone holds two entries, the versions before and after it
    // three. Reading 1600 therefore leaves the third entry at -1.
    w.write32(d.texture_entries_, version == 1600 ? 8 : 12);
    for (const DecalControlPoint& p : d.control_points_) {
        for (float f : {p.x, p.y, p.z, p.w}) w.writeFloat(f);
    }
    // Handles have a count of their own and are written for Bezier decals only. A decal of another
    // type has no count word here either.
    if (version >= 1200 && d.type_ == DecalDataDescription::DECAL_BEZIER) {
        w.writeInt(static_cast<int32_t>(d.bezier_handles_.size()));
        for (const Point3D& h : d.bezier_handles_) w.writePoint3D(h);
    }
    if (version >= 1800) {
        w.writeInt(static_cast<uint32_t>(d.precalculated_alphas_.size()));
        w.write8(d.precalculated_alphas_.data(), static_cast<uint32_t>(d.precalculated_alphas_.size()));
    }
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

// Compares settings that both record 900 and record 1800 keep, so it serves both round trips. What
// only the newer record is checked for, such as material and render order, is left to the caller.
void expectSameSettings(const DecalDataDescription& a, const DecalDataDescription& b) {
    EXPECT_EQ(a.type_, b.type_);
    EXPECT_EQ(a.effect_id_, b.effect_id_);
    EXPECT_EQ(a.alignment_, b.alignment_);
    EXPECT_FLOAT_EQ(a.width_, b.width_);
    EXPECT_FLOAT_EQ(a.max_alpha_, b.max_alpha_);
    EXPECT_FLOAT_EQ(a.texture_repeat_along_, b.texture_repeat_along_);
    EXPECT_EQ(a.texture_entries_[2], b.texture_entries_[2]);
    // Stops before the loop could index past the shorter list. In a helper, an ASSERT leaves only
    // the helper: the calling test goes on, already marked as failed.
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
    // Nothing may be left over: a field written but not read would otherwise pass unnoticed if it
    // came last.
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
    EXPECT_EQ(back.precalculated_alphas_, (std::vector<uint8_t>{255, 128, 0}));
    // The bound grew to hold the points.
    EXPECT_FLOAT_EQ(back.bound_.GetMin().z, -3.0f);
    EXPECT_FLOAT_EQ(back.bound_.GetMax().x, 9.0f);
    // A raw mesh keeps its grid.
    DecalDataDescription mesh;
    mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
    // A point is needed even for a mesh, since a description without points is not written at all.
    mesh.control_points_ = {{0, 0, 0, 1}};
    mesh.rows_ = 2;
    mesh.columns_ = 3;
    // Sizes follow from the 2 x 3 grid: 6 vertices with 3 floats are 18 positions, with 4 bytes
    // each 24 normal bytes.
    mesh.positions_.assign(18, 1.5f);
    mesh.normals_.assign(24, 200);
    // Five bytes do not divide among six vertices, so this round trip also shows that record 1800
    // keeps the extra data at its own length, unlike the plain-word meshes, which count it per
    // vertex.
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
    // Changed from Bezier because record 900 is checked here with its plain length: 60 bytes of
    // head and 16 for each of the three points, 108 in all.
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    const std::vector<uint8_t> bytes = d.createBinaryData900();
    ASSERT_EQ(bytes.size(), 60u + 16u * 3u);
    DecalDataDescription back;
    uint32_t consumed = 0;
    ASSERT_TRUE(back.loadFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 900, consumed));
    EXPECT_EQ(consumed, bytes.size());
    expectSameSettings(d, back);
    // Raw meshes and point-less decals have no record 900.
    DecalDataDescription mesh;
    mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
    mesh.control_points_ = {{0, 0, 0, 1}};
    EXPECT_TRUE(mesh.createBinaryData900().empty());
    EXPECT_TRUE(DecalDataDescription().createBinaryData900().empty());
    // A raw mesh record 900 of 2 x 3 vertices and 2 extra bytes each.
    std::vector<uint8_t> raw(32 + (16 + 2) * 6, 0);
    // The last three words are the extra bytes per vertex, the rows and the columns. They give 6
    // vertices and 12 extra bytes, and must agree with the size of the buffer above.
    const uint32_t words[7] = {5, 3, 0, 0, 2, 2, 3};
    std::memcpy(raw.data(), words, sizeof words);
    // Seven head words take 28 bytes and six positions of 12 bytes take 72, so the normals begin
    // at byte 100.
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
    // One version of the other family, one just below the range, one between two known versions
    // and one past the newest. The bytes are a good record 1800, so only the version can be the
    // reason for the refusal.
    for (int32_t version : {501, 999, 1450, 1900}) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        DecalDataDescription d;
        EXPECT_FALSE(d.loadFromReader(reader, version)) << version;
    }
    // Here 1800 is the version of the wrong family: it is read through loadFromReader only.
    for (int32_t version : {500, 650, 901, 1800}) {
        DecalDataDescription d;
        // Starts at an odd value, so that a refused call that wrote even a zero into it would be
        // caught.
        uint32_t consumed = 7;
        EXPECT_FALSE(d.loadFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), version, consumed)) << version;
        EXPECT_EQ(consumed, 7u);
    }
    EXPECT_TRUE(log.has({"decal record refused", "version 1900"}));
    EXPECT_TRUE(log.has({"decal record refused", "version 650"}));
    // Every cut of a record 1800 is refused and leaves the description as it was.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(cut), false);
        DecalDataDescription d;
        ASSERT_FALSE(d.loadFromReader(reader, 1800)) << cut;
        ASSERT_TRUE(d.control_points_.empty());
        // 2 is the effect of a fresh description, while the record holds 9. Seeing 9 would mean
        // that fields were stored before the whole record had been checked.
        ASSERT_EQ(d.effect_id_, 2);
    }
    // Counts past the data.
    std::vector<uint8_t> lying = bytes;
    // 2^28 points of 16 bytes are 2^32 bytes, which is 0 in 32 bits. A size check done in 32 bits
    // would take this count for an empty list and let it through.
    const int32_t many = 1 << 28;
    std::memcpy(lying.data() + 16, &many, 4);  // control point count
    ByteReader reader(lying.data(), static_cast<uint32_t>(lying.size()), false);
    DecalDataDescription d;
    EXPECT_FALSE(d.loadFromReader(reader, 1800));
    DecalDataDescription legacy = strip();
    legacy.type_ = DecalDataDescription::DECAL_SPLINE;
    std::vector<uint8_t> old = legacy.createBinaryData900();
    for (size_t cut = 0; cut < old.size(); ++cut) {
        uint32_t consumed = 0;
        ASSERT_FALSE(d.loadFromData(old.data(), static_cast<uint32_t>(cut), 900, consumed)) << cut;
    }
    // In a record 900 the point count is the sixth word, at byte 20.
    std::memcpy(old.data() + 20, &many, 4);
    uint32_t consumed = 0;
    EXPECT_FALSE(d.loadFromData(old.data(), static_cast<uint32_t>(old.size()), 900, consumed));
    // 0x10000 rows times 0x10000 columns is again 2^32, so the vertex count would wrap to 0 in 32
    // bits.
    const uint32_t rawWords[7] = {5, 3, 0, 0, 2, 0x10000, 0x10000};
    EXPECT_FALSE(d.loadFromData(reinterpret_cast<const uint8_t*>(rawWords), sizeof rawWords, 900, consumed));
}

TEST(DecalRecordTest, PlainWordRecordsOfEveryVersionReadTheirLayout) {
    WordRecord raw600;
    // Seven words, 28 bytes, then 6 * (12 + 4 + 2) = 108 bytes of mesh: 136 in all.
    raw600.i(3).i(1).i(2).i(2).i(3).f(2.0f).f(4.0f);
    meshTail(raw600, 2, 3, 2);
    WordRecord raw700;
    // This head begins with the type, and its last three words are one extra byte per vertex, then
    // 2 x 2 vertices. 32 + 4 * (12 + 4 + 1) gives 100 bytes.
    raw700.i(DecalDataDescription::DECAL_RAW_MESH).i(3).i(1).f(2.0f).f(4.0f).i(1).i(2).i(2);
    meshTail(raw700, 2, 2, 1);
    struct Case {
        const char* name;
        int32_t version;
        std::vector<uint8_t> bytes;
        // Counted by hand from the layout, as a check on both the builders and the reader.
        uint32_t length;
        size_t points;  // control points, or 0 for a raw mesh
        // Tells 700 from 800: 1 where the record has no w, 0.5 where it is stored.
        float lastW;
        int32_t rows, columns;
        size_t extraBytes;
    };
    const Case cases[] = {
        {"800 with three points", 800, shaped700or800(800), 100, 3, 0.5f, 0, 0, 0},
        {"700 with three points", 700, shaped700or800(700), 88, 3, 1.0f, 0, 0, 0},
        {"501 raw mesh 2 x 3", 501, raw501(2, 3), 120, 0, 0.0f, 2, 3, 0},
        {"600 raw mesh 2 x 3, 2 extra", 600, raw600.data(), 136, 0, 0.0f, 2, 3, 12},
        {"700 raw mesh 2 x 2, 1 extra", 700, raw700.data(), 100, 0, 0.0f, 2, 2, 4},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.length);
        // Data after the record is not part of it.
        std::vector<uint8_t> longer = c.bytes;
        longer.insert(longer.end(), 8, 0xEE);
        DecalDataDescription d;
        uint32_t consumed = 0;
        ASSERT_TRUE(d.loadFromData(longer.data(), static_cast<uint32_t>(longer.size()), c.version, consumed));
        EXPECT_EQ(consumed, c.length);
        if (c.points > 0) {
            EXPECT_EQ(d.type_, DecalDataDescription::DECAL_BSPLINE);
            EXPECT_EQ(d.effect_id_, 4);
            EXPECT_EQ(d.texture_entries_[0], 2);
            // These records hold a single texture entry, so the second has to keep its unset
            // value.
            EXPECT_EQ(d.texture_entries_[1], -1);
            EXPECT_FLOAT_EQ(d.texture_repeat_across_, 2.0f);
            EXPECT_EQ(d.alignment_, 0);
            EXPECT_FLOAT_EQ(d.width_, 6.0f);
            EXPECT_FLOAT_EQ(d.sample_distance_, 3.0f);
            ASSERT_EQ(d.control_points_.size(), c.points);
            EXPECT_FLOAT_EQ(d.control_points_[2].x, 6.0f);
            EXPECT_FLOAT_EQ(d.control_points_[2].z, -2.0f);
            EXPECT_FLOAT_EQ(d.control_points_[2].w, c.lastW);
            EXPECT_FLOAT_EQ(d.bound_.GetMax().x, 6.0f);
        } else {
            EXPECT_EQ(d.type_, DecalDataDescription::DECAL_RAW_MESH);
            EXPECT_EQ(d.effect_id_, 3);
            EXPECT_EQ(d.texture_entries_[0], 1);
            EXPECT_FLOAT_EQ(d.texture_repeat_along_, 2.0f);
            EXPECT_EQ(d.rows_, c.rows);
            EXPECT_EQ(d.columns_, c.columns);
            const size_t vertices = static_cast<size_t>(c.rows * c.columns);
            ASSERT_EQ(d.positions_.size(), vertices * 3);
            EXPECT_FLOAT_EQ(d.positions_.back(), static_cast<float>(vertices * 3 - 1));
            EXPECT_EQ(d.normals_, std::vector<uint8_t>(vertices * 4, 9));
            EXPECT_EQ(d.extra_data_, std::vector<uint8_t>(c.extraBytes, 6));
            EXPECT_TRUE(d.owns_geometry_);
        }
        // Every cut of the record is refused and changes nothing.
        for (uint32_t cut = 0; cut < c.length; ++cut) {
            DecalDataDescription fresh;
            uint32_t left = 0;
            ASSERT_FALSE(fresh.loadFromData(c.bytes.data(), cut, c.version, left)) << cut;
            ASSERT_EQ(left, 0u);
            ASSERT_EQ(fresh.effect_id_, 2);
            ASSERT_TRUE(fresh.positions_.empty() && fresh.control_points_.empty());
        }
    }
    EXPECT_TRUE(log.has({"decal record refused", "record 501"}));
}

TEST(DecalRecordTest, PlainWordGridsAreCappedAtSixtyFiveThousandVertices) {
    LogCapture log;
    for (int32_t rows : {65536, 65537}) {
        // The data is complete for both sizes, so 65537 rows are refused for the cap and not for
        // missing bytes.
        const std::vector<uint8_t> bytes = raw501(rows, 1);
        DecalDataDescription d;
        uint32_t consumed = 0;
        EXPECT_EQ(d.loadFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 501, consumed), rows == 65536)
            << rows;
    }
    // Counts whose product overflows 32 bits, and negative counts.
    for (int32_t columns : {0x10000, -1}) {
        WordRecord r;
        // 0x10001 * 0x10000 is 0x100010000, whose low 32 bits are 65536, just what the cap allows.
        // The product has to be formed in a wider type before it is compared. The -1 covers counts
        // that turn huge when taken as unsigned.
        r.i(3).i(1).i(0x10001).i(columns).f(1.0f).f(1.0f).bytes(64, 0);
        DecalDataDescription d;
        uint32_t consumed = 0;
        EXPECT_FALSE(d.loadFromData(r.data().data(), static_cast<uint32_t>(r.data().size()), 501, consumed));
    }
    EXPECT_TRUE(log.has({"decal record refused", "impossible counts"}));
}

TEST(DecalRecordTest, VersionedRecordsOfEveryVersionReadTheFieldsTheyHold) {
    const DecalDataDescription d = strip();
    // The layout of the newest version is what the writer writes.
    EXPECT_EQ(recordOfVersion(d, 1800), record1800(d));
    for (int32_t version : {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800}) {
        SCOPED_TRACE(version);
        // 1300 has the layout of 1400.
        const std::vector<uint8_t> bytes = recordOfVersion(d, version == 1300 ? 1400 : version);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        DecalDataDescription back;
        ASSERT_TRUE(back.loadFromReader(reader, version));
        EXPECT_EQ(reader.getRemainingSize(), 0u);
        ASSERT_EQ(back.control_points_.size(), 3u);
        EXPECT_FLOAT_EQ(back.control_points_[1].w, 0.5f);
        EXPECT_EQ(back.effect_id_, 9);
        EXPECT_FLOAT_EQ(back.width_, 6.0f);
        // Where a version lacks a field, the expected value is the one a fresh description holds,
        // here 100.
        EXPECT_EQ(back.render_order_, version >= 1100 ? 120 : 100);
        // The word is written for all versions, yet before 1300 the reader must step over it and
        // keep -1. The check that no bytes remain shows that it is still consumed.
        EXPECT_EQ(back.material_id_, version >= 1300 ? 7 : -1);
        EXPECT_FLOAT_EQ(back.legacy_color_[1], version >= 1500 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(back.effect_values_[0], version >= 1200 ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(back.color_.z, version >= 1200 ? 0.3f : 1.0f);
        EXPECT_EQ(back.swap_texture_axes_, version >= 1600);
        EXPECT_EQ(back.texture_entries_[0], 2);
        EXPECT_EQ(back.texture_entries_[2], version == 1600 ? -1 : 4);
        EXPECT_EQ(back.bezier_handles_.size(), version >= 1200 ? 6u : 0u);
        EXPECT_EQ(back.precalculated_alphas_.size(), version >= 1800 ? 3u : 0u);
        // Every cut is refused and leaves the description as it was.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            ByteReader short_reader(bytes.data(), static_cast<uint32_t>(cut), false);
            DecalDataDescription fresh;
            ASSERT_FALSE(fresh.loadFromReader(short_reader, version)) << cut;
            ASSERT_TRUE(fresh.control_points_.empty());
            ASSERT_EQ(fresh.effect_id_, 2);
        }
    }
}

TEST(DecalRecordTest, Version1400NeedsTwoHandlesPerPointAndOldVersionsHoldNoRawMesh) {
    LogCapture log;
    DecalDataDescription bezier = strip();
    bezier.control_points_.push_back({12, 0, 0, 1});
    bezier.bezier_handles_.push_back({6, 6, 6});  // seven handles for four points
    for (int32_t version : {1400, 1500}) {
        const std::vector<uint8_t> bytes = recordOfVersion(bezier, version);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        DecalDataDescription back;
        // Four points would need eight handles. Seven are refused at 1400 and accepted at 1500,
        // which reads the stored count as it is.
        EXPECT_EQ(back.loadFromReader(reader, version), version == 1500) << version;
        EXPECT_EQ(back.bezier_handles_.size(), version == 1500 ? 7u : 0u);
    }
    EXPECT_TRUE(log.has({"decal record refused", "two Bezier handles per control point"}));
    DecalDataDescription spline = strip();
    spline.type_ = DecalDataDescription::DECAL_SPLINE;
    for (int32_t version : {1000, 1100, 1200}) {
        const std::vector<uint8_t> bytes = recordOfVersion(spline, version);
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        DecalDataDescription mesh;
        // The type is set on the description before loading, while the record itself says spline.
        // Versions 1000 and 1100 refuse on this earlier type alone; 1200 reads the record.
        mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
        EXPECT_EQ(mesh.loadFromReader(reader, version), version == 1200) << version;
        // A refusal for this reason comes before the first byte is read, so the reader still has
        // the whole record.
        EXPECT_EQ(reader.getRemainingSize(), version == 1200 ? 0u : bytes.size()) << version;
    }
}

// The fuzz seeds, written by a script from the record layouts alone: one at
// least for every version, picked by the first byte as the fuzz target does
// (bit 0 the family, the rest the version within it).
TEST(DecalRecordTest, SeedRecordsOfEveryVersionRead) {
    // The order is part of the seed format, since a seed names its version by position. Inserting
    // a version in the middle would give existing seeds another meaning.
    const std::vector<int32_t> plainWord = {900, 501, 600, 700, 800};
    const std::vector<int32_t> versioned = {1800, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
    std::set<int32_t> seen;
    const std::string seeds = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/decal_records_fuzzer/";
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1u);
        const auto selector = static_cast<uint8_t>(bytes[0]);
        const std::vector<int32_t>& family = (selector & 1) != 0 ? versioned : plainWord;
        // Selector 5 is odd, so versioned, and 5 >> 1 = 2 picks 1100; selector 4 picks 600 from
        // the plain-word list. The remainder keeps any byte in range: 255 gives 127 % 9 = 1,
        // version 1000.
        const int32_t version = family[(selector >> 1) % family.size()];
        seen.insert(version);
        // The selector byte is not part of the record, so both the pointer and the size leave it
        // out.
        const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + 1;
        const uint32_t size = static_cast<uint32_t>(bytes.size() - 1);
        DecalDataDescription d;
        if ((selector & 1) != 0) {
            ByteReader reader(record, size, false);
            ASSERT_TRUE(d.loadFromReader(reader, version));
            EXPECT_EQ(reader.getRemainingSize(), 0u);
            EXPECT_EQ(d.material_id_, version >= 1300 ? 7 : -1);
        } else {
            uint32_t consumed = 0;
            ASSERT_TRUE(d.loadFromData(record, size, version, consumed));
            EXPECT_LE(consumed, size);
            // A plain-word seed may carry up to four bytes beyond its record; more would mean that
            // the reader stopped early.
            EXPECT_GE(consumed + 4, size);
        }
        // Only plain-word meshes come without control points and with effect 3. A mesh in a
        // versioned record does have points, so the family has to be tested too.
        const bool plainMesh = (selector & 1) == 0 && d.type_ == DecalDataDescription::DECAL_RAW_MESH;
        EXPECT_EQ(d.effect_id_, plainMesh ? 3 : 9);
        EXPECT_EQ(d.control_points_.empty(), plainMesh);
    }
    // All 5 + 9 = 14 versions must have turned up. A set is used because several seeds may share a
    // version and the directory is listed in no fixed order.
    EXPECT_EQ(seen.size(), plainWord.size() + versioned.size());
}

}  // namespace
