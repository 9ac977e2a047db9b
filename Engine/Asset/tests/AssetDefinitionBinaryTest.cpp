/*
 * Exercises the binary record of an asset definition by writing documents to bytes, altering or
 * cutting those bytes, and reading them into another document. A record opens with a version word
 * that must be 39, followed by strings and counted lists whose positions depend on everything
 * before them, so one wrong size shifts all that comes after. Refused input must return false and
 * leave the target as it was, which the tests check by giving the target a known value first. The
 * type element tests also cover the ordered parameter list that such a record carries.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AssetDefinitionTestSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/LogCapture.h"

namespace {

const char* const kPathXML =
    "<PATH3D name=\"rail\"><PIVOT_MESH name=\"lid\"/>"
    "<POINT3D coords=\"0 0 0\" timestamp=\"0\" userstring=\"a\"/><POINT3D coords=\"1 2 3\" timestamp=\"4\"/></PATH3D>";

// The bytes are copied out because the writer, and the buffer it owns, ends with this function.
std::vector<uint8_t> bytesOf(const AssetDefinitionFile& d) {
    ByteWriter w;
    d.toBinary(w);
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

bool readBytes(AssetDefinitionFile& d, const std::vector<uint8_t>& bytes) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return d.fromBinary(r);
}

TEST(AssetDefinitionBinaryTest, AnEmptyDocumentIsFiftyTwoBytes) {
    const std::vector<uint8_t> bytes = bytesOf(AssetDefinitionFile());
    ASSERT_EQ(bytes.size(), 52u);
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 39);
    // Past the version word every byte is zero: empty strings take one zero byte each and empty
    // lists have a zero count. Adding a field to the record changes the size of 52 and so needs a
    // new version.
    for (size_t i = 4; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0u) << i;
    AssetDefinitionFile back;
    EXPECT_TRUE(readBytes(back, bytes));
    // Reading a record succeeds without marking the document as loaded; reading XML text does mark
    // it.
    EXPECT_FALSE(back.isLoaded());
}

TEST(AssetDefinitionBinaryTest, ARecordReadsBackEveryStoredField) {
    ref_ptr<AssetDefinitionFile> d = fullDefinitionWithPath(kPathXML);
    // The three edits below are values that do not survive the trip: an empty contact name comes
    // back as "wood", a loading flag of 5 comes back as 0, and a zero threshold on a touch sound
    // comes back as 0.2.
    d->getSoundsElements()[2].contact_sound_material_name_ = "";  // the SOUND_MATERIAL_ID entry
    std::vector<AssetDefinitionFileElementAttachedAsset> assets = d->getAttachedAssets();
    assets[0].loading_flag_ = 5;
    d->setAttachedAssets(assets);
    d->getSoundsElements()[1].force_threshold_ = 0.0f;  // ON_TOUCH: takes the touch default back
    AssetDefinitionFile back;
    // The change stamp is not part of the record, so the target's own 11 must still be there after
    // reading.
    back.setLastKnownAssetDefinitionFileChange(11);
    ASSERT_TRUE(readBytes(back, bytesOf(*d)));
    EXPECT_FALSE(back.isLoaded());
    EXPECT_EQ(back.getLastKnownAssetDefinitionFileChange(), 11u);
    EXPECT_EQ(back.getFileName(), "assets/yard/crate.xml");
    EXPECT_EQ(back.getAttachedAssets()[0].loading_flag_, 0);
    EXPECT_EQ(back.getSoundsElements()[2].contact_sound_material_name_, "wood");
    EXPECT_FLOAT_EQ(back.getSoundsElements()[1].force_threshold_, 0.2f);
    EXPECT_EQ(back.getSoundsElements()[1].sound_type_, ON_TOUCH);
    // The anim-start block travels with its type name.
    EXPECT_EQ(back.getSoundsElements()[0].stream_elements_.size(), 2u);
    EXPECT_TRUE(back.getSoundsElements()[0].stop_on_anim_end_);
    EXPECT_EQ(back.getSoundsElements()[0].stream_file_path_, "sound/lid.fsb");
    EXPECT_EQ(back.getSimplePhysicElements()[0].files_.size(), 3u);
    EXPECT_EQ(back.getSimplePhysicElements()[1].files_.size(), 0u);
    // Apart from what the record does not carry, the text is the same.
    AssetDefinitionFile expected(*d);
    // The same three differences are applied to a copy of the source, so that the whole documents
    // can be compared and any other lost field shows up.
    expected.getSoundsElements()[2].contact_sound_material_name_ = "wood";
    expected.getSoundsElements()[1].force_threshold_ = 0.2f;
    assets[0].loading_flag_ = 0;
    expected.setAttachedAssets(assets);
    EXPECT_EQ(back.toXMLString(), expected.toXMLString());
    // Comparing bytes as well covers fields that the text leaves out, such as the file name.
    EXPECT_EQ(bytesOf(back), bytesOf(expected));
}

TEST(AssetDefinitionBinaryTest, OtherVersionsAreRefusedAfterTheVersionOnly) {
    // Both neighbours of 39 are tried, so an older record is refused just like a newer one; there
    // is no conversion.
    for (int32_t version : {38, 40, 0, -1}) {
        std::vector<uint8_t> bytes = bytesOf(*fullDefinition());
        std::memcpy(bytes.data(), &version, 4);
        AssetDefinitionFile d;
        d.setNameInfo("kept");
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        LogCapture log;
        EXPECT_FALSE(d.fromBinary(r)) << version;
        // The reader stands at 4, just past the version word, so nothing after it was interpreted.
        EXPECT_EQ(r.getIter(), 4u);
        EXPECT_EQ(d.getNameInfo(), "kept");
        EXPECT_TRUE(log.has({"version " + std::to_string(version), "refused"}));
    }
}

TEST(AssetDefinitionBinaryTest, APathElementOfAnotherVersionIsRefused) {
    AssetDefinitionFileElementPath3D element;
    ByteWriter w;
    element.writeBinary(w);
    std::vector<uint8_t> record(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    const int32_t two = 2;
    // Offset 8 is the four tag bytes plus the four bytes of the byte-order word.
    std::memcpy(record.data() + 8, &two, 4);  // "AP3\0", byte-order word, version
    ByteReader r(record.data(), static_cast<uint32_t>(record.size()), false);
    EXPECT_FALSE(element.readBinary(r));

    // Inside a definition record the whole record fails: what follows cannot be found.
    std::vector<uint8_t> bytes = bytesOf(*fullDefinitionWithPath(kPathXML));
    const uint8_t ap3[] = {'A', 'P', '3', 0};
    // The path element lies behind lists of varying length, so its place is found by searching for
    // its tag instead of computing an offset.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(ap3), std::end(ap3));
    ASSERT_NE(at, bytes.end());
    std::memcpy(&*(at + 8), &two, 4);
    AssetDefinitionFile d;
    LogCapture log;
    EXPECT_FALSE(readBytes(d, bytes));
    EXPECT_TRUE(log.has({"asset definition record refused"}));
}

TEST(AssetDefinitionBinaryTest, EveryCutRecordFailsAndLeavesTheDocumentAsItWas) {
    const std::vector<uint8_t> bytes = bytesOf(*fullDefinitionWithPath(kPathXML));
    AssetDefinitionFile d;
    d.setNameInfo("kept");
    LogCapture log;
    // Every proper prefix is tried, from no bytes up to one byte short, so the cut falls once
    // inside each field and once at each boundary. One document is reused throughout, so a single
    // partial change at any length would show in the checks after the loop.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(readBytes(d, cut)) << n;
    }
    EXPECT_EQ(d.getNameInfo(), "kept");
    EXPECT_TRUE(d.getTypes().empty());
}

TEST(AssetDefinitionBinaryTest, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
    // Version, two empty strings, then a type count far beyond the record.
    ByteWriter w;
    w.writeInt(int32_t(39));
    w.writeString("");
    w.writeString("");
    // About two thousand million types are claimed with only four bytes left. The count has to be
    // compared with the remaining bytes before any list is sized by it.
    w.writeInt(int32_t(0x7FFFFFFF));
    w.writeInt(int32_t(0));
    AssetDefinitionFile d;
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    LogCapture log;
    EXPECT_FALSE(d.fromBinary(r));
    EXPECT_TRUE(log.has({"count exceeds its bytes"}));

    // A type element claiming more pairs than its bytes.
    ByteWriter t;
    t.writeString("Health");
    // A thousand pairs are claimed but one follows.
    t.writeInt(int32_t(1000));
    t.writeString("k");
    t.writeString("v");
    AssetDefinitionFileTypeElement type("old");
    ByteReader tr(t.getBuffer(), static_cast<uint32_t>(t.getBufferSize()), false);
    EXPECT_FALSE(type.readBinary(tr));
    // The name "Health" was readable before the bad count, yet the element still says "old":
    // nothing is assigned until the whole element has passed.
    EXPECT_EQ(type.getName(), "old");
}

TEST(AssetDefinitionBinaryTest, AReservedFlagSkipsItsWordAndFloats) {
    AssetDefinitionFileElementM3D lod;
    lod.model_path_ = "a.ms3d";
    lod.load_animation_ = true;
    AssetDefinitionFile d;
    d.setM3DElements({lod});
    std::vector<uint8_t> bytes = bytesOf(d);
    // The reserved flag stands after the model LOD's floats, words, strings and four flags.
    const size_t lodStart = 4 + 1 + 1 + 4 + 4 + 4 + 4;
    // That gives 22 + 16 + 7 + 4 + 1 + 4 = 54. The 7 is "a.ms3d" with its terminator and the 1 is
    // an empty string. A change to the LOD layout before this flag must be carried over here; the
    // zero check below catches many such slips.
    const size_t reserved = lodStart + 4 * 4 + 7 + 4 + 1 + 4;
    ASSERT_EQ(bytes[reserved], 0u);
    bytes[reserved] = 1;
    // A set flag announces one word and two floats, twelve bytes in all. If they were not skipped,
    // the later fields would be read from these values and the record would go wrong.
    const uint8_t skipped[12] = {9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(reserved) + 1, std::begin(skipped), std::end(skipped));
    AssetDefinitionFile back;
    ASSERT_TRUE(readBytes(back, bytes));
    ASSERT_EQ(back.getM3DElements().size(), 1u);
    EXPECT_TRUE(back.getM3DElements()[0].load_animation_);
    EXPECT_EQ(back.getM3DElements()[0].model_path_, "a.ms3d");
}

TEST(AssetDefinitionTypeElementTest, BooleanLookupsTakeTheFirstKeyAndItsFirstWord) {
    AssetDefinitionFileTypeElement type("Anim");
    type.getParams() = {{"visible", " TRUE"}, {"visible", "false"}, {"word", "maybe"},
                        {"blank", "   "},     {"none", ""},         {"two", "true false"}};
    bool value = false;
    EXPECT_TRUE(type.getParamValueFromKey<bool>("visible", value));
    EXPECT_TRUE(value);
    value = false;
    EXPECT_FALSE(type.getParamValueFromKey<bool>("Visible", value));
    EXPECT_FALSE(value);
    // The key is present, so the result is true, but a word other than true or false, blanks
    // alone, or an empty value leave the caller's value alone.
    for (const char* key : {"word", "blank", "none"}) {
        value = true;
        EXPECT_TRUE(type.getParamValueFromKey<bool>(key, value)) << key;
        EXPECT_TRUE(value) << key;
    }
    value = false;
    EXPECT_TRUE(type.getParamValueFromKey<bool>("two", value));
    EXPECT_TRUE(value);
}

TEST(AssetDefinitionTypeElementTest, SettingAndRemovingKeepTheOrder) {
    AssetDefinitionFileTypeElement type;
    type.getParams() = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    bool on = false;
    // A key that is not in the list is appended at the end, with the boolean stored as the word
    // "false".
    EXPECT_TRUE(type.setParamValueFromKey<bool>("new", on));
    EXPECT_EQ(type.getParams().back(), std::make_pair(std::string("new"), std::string("false")));
    bool read = true;
    EXPECT_TRUE(type.getParamValueFromKey<bool>("new", read));
    EXPECT_FALSE(read);
    on = true;
    // Only the first "a" is rewritten; the later one keeps "3", which the removals below rely on.
    type.setParamValueFromKey<bool>("a", on);
    EXPECT_EQ(type.getParams()[0].second, "true");
    // Each call removes one entry, the first match. The list goes from a, b, a, new to b, a, new,
    // then to b, new, and the third call finds nothing.
    EXPECT_TRUE(type.removeParamValue("a"));
    EXPECT_EQ(type.getParams()[0].first, "b");
    EXPECT_EQ(type.getParams()[1], std::make_pair(std::string("a"), std::string("3")));
    EXPECT_TRUE(type.removeParamValue("a"));
    EXPECT_FALSE(type.removeParamValue("a"));
    EXPECT_EQ(type.getParams().size(), 2u);
}

TEST(AssetDefinitionTypeElementTest, BinaryReplacesTheParameters) {
    AssetDefinitionFileTypeElement type("HealthComponent");
    type.getParams() = {{"health_", "10"}, {"", ""}};
    ByteWriter w;
    type.writeBinary(w);
    AssetDefinitionFileTypeElement back("x");
    // Both the old name and the old pair must disappear, since reading replaces the list instead
    // of adding to it. The pair with empty key and value is kept as a real entry.
    back.getParams() = {{"old", "value"}};
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    ASSERT_TRUE(back.readBinary(r));
    EXPECT_EQ(back, type);
    std::ostringstream out;
    type.writeXML(out);
    EXPECT_EQ(out.str(),
              "  <TYPE name=\"HealthComponent\" >\n  <OPTION name=\"health_\" value=\"10\" />\n"
              "  <OPTION name=\"\" value=\"\" />\n  </TYPE>\n");
}

}  // namespace

namespace {
// The fuzzer's seed record is laid out by hand, field by field, outside this code.
TEST(AssetDefinitionBinaryTest, AHandLaidRecordReads) {
    FILE* file = std::fopen(
        (std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/asset_definition_record_fuzzer/crate.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is shrunk to the bytes actually read. A seed file larger than 4096 bytes would be
    // cut here, so the buffer must grow with it.
    std::vector<uint8_t> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    AssetDefinitionFile d;
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(d.fromBinary(r));
    // Ending exactly on the last byte shows that the reader and the hand-made layout agree on the
    // size of every field, not just on the values checked below.
    EXPECT_EQ(r.getIter(), bytes.size());
    EXPECT_EQ(d.getFileName(), "assets/yard/crate.xml");
    ASSERT_EQ(d.getTypes().size(), 1u);
    EXPECT_EQ(d.getTypes()[0].getParams()[0].second, "100");
    ASSERT_EQ(d.getM3DElements().size(), 1u);
    EXPECT_EQ(d.getM3DElements()[0].far_, 200.0f);
    EXPECT_TRUE(d.getM3DElements()[0].reset_pivots_);
    EXPECT_TRUE(d.getM3DElements()[0].load_animation_);
    EXPECT_FALSE(d.getM3DElements()[0].lod_overlap_);
    ASSERT_EQ(d.getSoundsElements().size(), 2u);
    EXPECT_EQ(d.getSoundsElements()[0].stream_elements_.at("creak"), 7);
    EXPECT_EQ(d.getSoundsElements()[0].contact_sound_material_name_, "not_defined");
    EXPECT_FLOAT_EQ(d.getSoundsElements()[1].force_threshold_, 0.2f);
    EXPECT_EQ(d.getLightElements()[0].texture_path_, "tex.png");
    EXPECT_EQ(d.getLightElements()[0].cylinder_length_, 3.0f);
    EXPECT_EQ(AssetDefinitionFileTestAccess::paths(d)[0].getPath()->getControlPoint(1).z, 3.0f);
    EXPECT_EQ(d.getSlidePath(), "paths/slide.pth");
    EXPECT_EQ(d.getAttachedAssets()[0].scale_, 0.5f);
}
}  // namespace
