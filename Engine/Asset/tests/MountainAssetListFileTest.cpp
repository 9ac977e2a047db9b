// Mountain asset lists: the versions read, the version 4 text written, the
// checks on poses, GUIDs and component versions, and refused input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Asset/MountainAssetListFile.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Sixteen numbers in the order a list stores them: an identity rotation, then the translation 5 6
// 7 in places 13 to 15. desc() sets the same translation.
const char* kPose = "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1";

// With no blocks given, the instance carries no component data, whatever component names its entry
// lists.
AssetInstanceDesc desc(const std::string& guid, std::vector<std::vector<uint8_t>> blocks = {}) {
    AssetInstanceDesc d;
    d.guid_ = guid;
    d.pose_.setTrans(5, 6, 7);
    d.component_data_ = std::move(blocks);
    return d;
}

// Version 0 has no version token: its first token is the entry count, here five so it is no version.
std::string versionZeroText() {
    // The count has to match the five paths below. Each path is followed by its instance count, 1,
    // and then by a bare pose, since this layout has no GUID and no component names.
    std::string text = "5\n";
    for (const char* path : {"assets/a.xml", "assets/b.xml", "assets/c.xml", "assets/d.xml", "assets/e.xml"})
        text += std::string(path) + " 1\n" + kPose + "\n";
    return text;
}

// The texts show how the layout grows: version 1 adds the version token, version 2 puts a GUID
// before the pose, and version 3 adds a component count with names after the path and one data
// block for each component after the pose.
TEST(MountainAssetListTest, EveryVersionReadsWhatItStores) {
    const struct {
        std::string text;
        int version;
        bool guid;
        size_t blocks;
    } cases[] = {
        {versionZeroText(), 0, false, 0},
        {std::string("1\n1\nassets/a.xml 1\n") + kPose + "\n", 1, false, 0},
        {std::string("2\n1\nassets/a.xml 1\ng1 ") + kPose + "\n", 2, true, 0},
        {std::string("3\n1\nassets/a.xml 2 Health007 Crate000 1\ng1 ") + kPose + " AQID .\n", 3, true, 2},
        {std::string("4\n1\nassets/a.xml 2 Health007 Crate000 1\ng1 ") + kPose + " AQID .\n", 4, true, 2},
    };
    for (const auto& c : cases) {
        MountainAssetListFile list;
        // Only the version 0 text is parsed with the second argument true.
        ASSERT_TRUE(list.parse(c.text, c.version == 0)) << c.version;
        EXPECT_EQ(list.getVersion(), c.version);
        ASSERT_EQ(list.getAssetDescs().count("assets/a.xml"), 1u) << c.version;
        const std::vector<AssetInstanceDesc>& descs = list.getAssetDescs().at("assets/a.xml");
        ASSERT_EQ(descs.size(), 1u) << c.version;
        EXPECT_EQ(descs[0].guid_, c.guid ? "g1" : "") << c.version;
        EXPECT_FLOAT_EQ(descs[0].pose_.getTrans().z, 7.0f);
        ASSERT_EQ(descs[0].component_data_.size(), c.blocks) << c.version;
        // Versions 0 to 2 give an empty block vector, so indexing it would run past the end. In
        // the later texts "AQID" decodes to the bytes 1, 2, 3 and "." stands for an empty block.
        if (c.blocks) {
            EXPECT_EQ(descs[0].component_data_[0], (std::vector<uint8_t>{1, 2, 3}));
            EXPECT_TRUE(descs[0].component_data_[1].empty());
            // The version is the three digits ending the name, so "Health007" gives 7.
            EXPECT_EQ(MountainAssetListFile::componentVersion(list.getComponentNames("assets/a.xml")[0]), 7);
        }
    }
}

// Without the flag, a first token that is no known version, such as 7, refuses the list instead of
// being taken as an entry count.
TEST(MountainAssetListTest, VersionZeroIsReadOnlyWhenAskedFor) {
    LogCapture log;
    MountainAssetListFile list;
    EXPECT_FALSE(list.parse(std::string("7\n") + "assets/a.xml 0\n"));
    EXPECT_TRUE(log.has({"does not begin with a version"}));
    // A first token of 3 is version 3, whatever was meant.
    EXPECT_TRUE(list.parse("3\n0\n"));
    EXPECT_EQ(list.getVersion(), 3);
    // With the flag set, 0 is an entry count, and a list with no entries is accepted.
    EXPECT_TRUE(list.parse("0\n", true));
    EXPECT_EQ(list.getVersion(), 0);
}

TEST(MountainAssetListTest, TheFirstEntryOfAPathWinsAndBadPosesAreDroppedOnReading) {
    // g2 has 0.5 as its eleventh number, so its third axis is half length and the instance is
    // dropped. The second entry repeats the path, so g3 is ignored. Neither makes parse() fail,
    // and g1 alone remains.
    const std::string text = std::string("4\n2\nassets/a.xml 0 2\ng1 ") + kPose +
                             "\ng2 1 0 0 0 0 1 0 0 0 0 0.5 0 0 0 0 1\nassets/a.xml 0 1\ng3 " + kPose + "\n";
    MountainAssetListFile list;
    ASSERT_TRUE(list.parse(text));
    const std::vector<AssetInstanceDesc>& descs = list.getAssetDescs().at("assets/a.xml");
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(descs[0].guid_, "g1");
}

TEST(MountainAssetListTest, WrittenListsReadBackWholeAndLeaveOutWhatFailsTheCheck) {
    MountainAssetListFile list;
    AssetInstanceDesc scaled = desc("g-up");
    // This stretches the second axis to length 1.2. As a float written with nine digits, that is
    // the 1.20000005 expected in the error text.
    scaled.pose_(1, 1) = 1.2f;
    AssetInstanceDesc shortAxis = desc("g-short");
    shortAxis.pose_(2, 2) = 0.5f;
    AssetInstanceDesc turned = desc("g-turned");
    // A turn of 45 degrees about the y axis: both changed axes keep length 1, as 0.5 + 0.5 = 1, so
    // this pose must pass the check although its numbers are not round.
    turned.pose_(0, 0) = 0.70710677f;
    turned.pose_(0, 2) = -0.70710677f;
    turned.pose_(2, 0) = 0.70710677f;
    turned.pose_(2, 2) = 0.70710677f;
    // Values with no short exact decimal form, one of them tiny, so that lost digits would show up
    // in the comparison after reading back.
    turned.pose_.setTrans(0.1f, -2.5e-7f, 12345.678f);
    list.addEntry("assets/b.xml", {"Health007", "Crate000"},
                  {desc("g1", {{1, 2, 3, 4}, {}}), desc("x"), desc("0.5"), scaled, shortAxis, turned});
    list.addEntry("assets/a.xml", {}, {desc("g9")});
    std::string errors;
    // The result is true here although errors is filled, so a caller must not take true to mean
    // that nothing was found.
    EXPECT_TRUE(list.validate(errors));
    EXPECT_NE(errors.find("invalid desc: assets/b.xml \n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("invalid desc: assets/b.xml invalid guid 0.5\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("invalid desc: assets/b.xml invalid upward 0 1.20000005 0\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("invalid desc: assets/b.xml invalid forward 0 0 0.5\n"), std::string::npos) << errors;
    const std::string text = list.serialize();
    EXPECT_EQ(text.substr(0, 4), "4\n2\n");
    // The 2 on the second line is the instance count: of six instances only g1 and g-turned are
    // written, and the count must agree with them or the text could not be read back.
    EXPECT_NE(text.find("assets/b.xml 2 Health007 Crate000\n2\n"), std::string::npos) << text;
    MountainAssetListFile read;
    LogCapture log;
    // The last log text explains a failure. The empty() test is needed because back() on an empty
    // vector is undefined.
    ASSERT_TRUE(read.parse(text)) << text << (log.texts().empty() ? "" : log.texts().back());
    const std::vector<AssetInstanceDesc>& descs = read.getAssetDescs().at("assets/b.xml");
    ASSERT_EQ(descs.size(), 2u);
    EXPECT_EQ(descs[0].component_data_[0], (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(descs[0].component_data_[1].empty());
    // Exact equality is meant, not EXPECT_FLOAT_EQ: a rounding error in the last bit would change
    // a pose a little on each save.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(descs[1].pose_.m[i], turned.pose_.m[i]) << "nine digits give back every float";
    EXPECT_EQ(read.serialize(), text);
    // assets/b.xml was added first, yet the paths come back sorted.
    EXPECT_EQ(read.getDefinitionPaths(), (std::vector<std::string>{"assets/a.xml", "assets/b.xml"}));
}

TEST(MountainAssetListTest, Base64BlocksDecodeWithTheSystemTool) {
    TempFolder folder("mountainlist");
    // Lengths 1, 2 and 3 cover the padding cases: {0} becomes "AA==", {0xFF, 0xFE} becomes "//4="
    // and {1, 2, 3} becomes "AQID".
    std::vector<std::vector<uint8_t>> blocks = {{0}, {0xFF, 0xFE}, {1, 2, 3}, {}};
    std::vector<uint8_t> longer;
    // The cast wraps at 256, and as 7 is odd the first 256 steps produce every byte value once.
    for (int i = 0; i < 300; ++i) longer.push_back(static_cast<uint8_t>(i * 7));
    blocks.push_back(longer);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].empty()) continue;
        const std::string token = MountainAssetListFile::encodeBase64(blocks[i]);
        folder.write("in" + std::to_string(i), token + "\n");
        // Decoding with a separate program catches an encoder and decoder that share the same
        // mistake. The test needs base64 on the path and a shell that understands single quotes.
        const std::string command = "base64 -d '" + (folder / ("in" + std::to_string(i))) + "' > '" +
                                    (folder / ("out" + std::to_string(i))) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << token;
        const std::string decoded = folder.read("out" + std::to_string(i));
        // Building from iterators keeps zero bytes, which a C string would cut at.
        EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), blocks[i]) << token;
        std::vector<uint8_t> back;
        ASSERT_TRUE(MountainAssetListFile::decodeBase64(token, back));
        EXPECT_EQ(back, blocks[i]);
    }
    // In order: a length that is no multiple of four, padding in second place, padding before more
    // data, a character after padding, a character outside the alphabet, and padding alone.
    for (const char* bad : {"AQI", "A=QI", "AQ==AQID", "AQ=D", "AQ!D", "===="}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(MountainAssetListFile::decodeBase64(bad, out)) << bad;
    }
    EXPECT_EQ(MountainAssetListFile::componentName("Health", 7), "Health007");
    // A single digit is not a version suffix, so the answer is -1 and not 7.
    EXPECT_EQ(MountainAssetListFile::componentVersion("Health7"), -1);
}

TEST(MountainAssetListTest, TheBlocksOfAWrittenListDecodeWithTheSystemTool) {
    TempFolder folder("mountainlist");
    std::vector<uint8_t> longer;
    for (int i = 0; i < 200; ++i) longer.push_back(static_cast<uint8_t>(255 - i * 3));
    // {0xFB, 0xFF} encodes to "+/8=", which uses both symbols that differ between the standard and
    // the URL alphabets.
    const std::vector<std::vector<uint8_t>> blocks = {{0xFB, 0xFF}, {1, 2, 3, 4, 5}, longer};
    MountainAssetListFile list;
    list.addEntry("assets/a.xml", {"Health001", "Crate002", "Explosive003"}, {desc("g1", blocks)});
    const std::string text = list.serialize();
    // The instance line: the GUID, the sixteen pose numbers, then one block a component.
    std::istringstream lines(text);
    std::string line;
    // The empty body is intended: the loop stops with line holding the instance that starts with
    // "g1 ".
    while (std::getline(lines, line) && line.rfind("g1 ", 0) != 0) {
    }
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) tokens.push_back(word);
    // 1 + 16 + 3 gives 20 tokens, so the blocks start at index 17. A wrong count must stop the
    // test here, before tokens[17 + i] reads out of range.
    ASSERT_EQ(tokens.size(), 1u + 16u + blocks.size()) << text;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string in = "block" + std::to_string(i), out = in + ".bin";
        folder.write(in, tokens[17 + i] + "\n");
        const std::string command = "base64 -d '" + (folder / in) + "' > '" + (folder / out) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << tokens[17 + i];
        const std::string decoded = folder.read(out);
        EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), blocks[i]) << tokens[17 + i];
    }
}

TEST(MountainAssetListTest, DamagedCutAndLyingListsAreRefusedWithALoggedError) {
    // The two cut cases are made from this text: one ends after twelve pose numbers, the other
    // after the whole pose with its data block gone.
    const std::string good = std::string("4\n1\nassets/a.xml 1 Health001 1\ng1 ") + kPose + " AQID \n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no entry count", "4\n"},
        {"a lying entry count", "4\n99999999\n"},
        {"a lying instance count", "4\n1\nassets/a.xml 0 4000000000\n"},
        {"a cut pose", good.substr(0, good.find(" 5 6 7"))},
        {"a cut data block", good.substr(0, good.find("AQID"))},
        {"a pose that is not numbers", std::string("2\n1\nassets/a.xml 1\ng1 1 0 0 x") + " 0 1 0 0 0 0 1 0 0 0 0 1\n"},
        {"damaged Base64", std::string("4\n1\nassets/a.xml 1 Health001 1\ng1 ") + kPose + " AQ!D \n"},
        {"a component without its version", std::string("4\n1\nassets/a.xml 1 Health 0\n")},
        {"a count that is negative", "4\n-1\n"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps an earlier refusal's message from satisfying the
        // check.
        LogCapture log;
        MountainAssetListFile list;
        EXPECT_FALSE(list.parse(c.text)) << c.what;
        EXPECT_TRUE(log.has({"asset list refused"})) << c.what;
    }
    MountainAssetListFile list;
    // The uncut text must parse, which shows that the cuts caused the refusals above.
    EXPECT_TRUE(list.parse(good));
}

}  // namespace
