/*
 * Saves, damages and reloads lists of asset definitions through a media folder, checking which
 * text each loaded entry ends up with. A list holds a version, a count and then, per entry, a name
 * (version 2), a length and the definition's XML. On load, a definition file under the media
 * storage that is newer than the list replaces the embedded text, and the list is then written
 * again. Write times therefore drive several tests, which must write their files before setting
 * the times. The fixture's media mapping connects "media:/yard.adl" with "media/yard.adl" in the
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Asset/AssetDefinitionListFile.h"
#include "AssetDefinitionTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// Sets just a file name and an info text. The info text acts as a marker: after a load it tells
// whether the embedded XML or the file on disk was used.
ref_ptr<AssetDefinitionFile> named(const std::string& name, const std::string& info) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName(name);
    d->setNameInfo(info);
    return d;
}

class AssetDefinitionListFileTest : public AssetMediaFixture {
protected:
    // Sets a file's write time relative to a fixed moment, in seconds.
    void stamp(const std::string& relative, int seconds) {
        fs::last_write_time(folder_ / relative, base_ + std::chrono::seconds(seconds));
    }
    // One hour in the past, so even a stamp of +200 seconds lies before anything the test writes
    // afterwards. A list refreshed during a load is thus newer than the stamped files.
    const fs::file_time_type base_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

TEST_F(AssetDefinitionListFileTest, ASavedListLoadsBackTheSameDefinitions) {
    AssetDefinitionListFile list;
    list.addAssetDefinition(fullDefinition());
    // An empty name is stored as the word "invalid" and comes back as that literal name, not as an
    // empty one.
    list.addAssetDefinition(named("", "unnamed"));
    ASSERT_TRUE(list.save("media:/yard.adl"));
    const std::string text = folder_.read("media/yard.adl");
    // Comparing rfind at position 0 with 0 is a prefix test: version 2, two entries, then the
    // first entry's name.
    EXPECT_EQ(text.rfind("2\n2\nassets/yard/crate.xml\n", 0), 0u) << text.substr(0, 60);
    EXPECT_NE(text.find("\ninvalid\n"), std::string::npos);

    AssetDefinitionListFile back;
    ASSERT_TRUE(back.load("media:/yard.adl"));
    const auto docs = back.getAssetDefinitions();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]->toXMLString(), fullDefinition()->toXMLString());
    EXPECT_EQ(docs[0]->getFileName(), "assets/yard/crate.xml");
    EXPECT_EQ(docs[1]->getNameInfo(), "unnamed");
    EXPECT_EQ(docs[1]->getFileName(), "invalid");
    // A definition taken from its embedded text carries the list's own time as its last known
    // change.
    EXPECT_EQ(docs[0]->getLastKnownAssetDefinitionFileChange(), back.getListTime());
    EXPECT_NE(back.getListTime(), 0u);
    EXPECT_EQ(folder_.read("media/yard.adl"), text);  // nothing newer: no rewrite
}

TEST_F(AssetDefinitionListFileTest, AVersionOneListIsRead) {
    const std::string xml = named("", "old")->toXMLString();
    // A version 1 entry starts directly with the length, without a name line, which is why the
    // loaded file name stays empty.
    folder_.write("media/old.adl", "1\n1\n" + std::to_string(xml.size()) + "\n" + xml + "\n");
    AssetDefinitionListFile list;
    ASSERT_TRUE(list.load("media:/old.adl"));
    ASSERT_EQ(list.getAssetDefinitions().size(), 1u);
    EXPECT_EQ(list.getAssetDefinitions()[0]->getNameInfo(), "old");
    EXPECT_EQ(list.getAssetDefinitions()[0]->getFileName(), "");
}

TEST_F(AssetDefinitionListFileTest, ANewerDefinitionFileWinsAndTheListIsRefreshed) {
    AssetDefinitionListFile list;
    list.addAssetDefinition(named("assets/Yard/Rock.xml", "listed rock"));
    // The backslashes must come back as forward slashes, and the name must still lead to the file
    // on disk.
    list.addAssetDefinition(named("assets\\Yard\\Lamp.xml", "listed lamp"));
    ASSERT_TRUE(list.save("media:/yard.adl"));
    folder_.write("media/assets/Yard/Rock.xml", named("", "rock from its file")->toXMLString());
    folder_.write("media/assets/Yard/Lamp.xml", named("", "lamp from its file")->toXMLString());
    // Stamps come after all writes because writing a file resets its time. With the list at 100,
    // Rock at 50 loses and Lamp at 200 wins.
    stamp("media/yard.adl", 100);
    stamp("media/assets/Yard/Rock.xml", 50);   // older than the list: the embedded text counts
    stamp("media/assets/Yard/Lamp.xml", 200);  // newer: the file counts

    AssetDefinitionListFile first;
    ASSERT_TRUE(first.load("media:/yard.adl"));
    auto docs = first.getAssetDefinitions();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]->getNameInfo(), "listed rock");
    EXPECT_EQ(docs[0]->getFileName(), "assets/Yard/Rock.xml");
    EXPECT_EQ(docs[1]->getNameInfo(), "lamp from its file");
    EXPECT_EQ(docs[1]->getFileName(), "assets/Yard/Lamp.xml");
    // An entry replaced from disk takes the time of its file, while the embedded one next to it
    // keeps the list's time.
    EXPECT_EQ(docs[1]->getLastKnownAssetDefinitionFileChange(),
              io_.getLastFileWriteTime("media:/assets/Yard/Lamp.xml"));
    EXPECT_EQ(docs[0]->getLastKnownAssetDefinitionFileChange(), first.getListTime());
    const std::string refreshed = folder_.read("media/yard.adl");
    EXPECT_NE(refreshed.find("lamp from its file"), std::string::npos);
    EXPECT_EQ(refreshed.find("listed lamp"), std::string::npos);
    EXPECT_EQ(folder_.names("media").size(), 3u);  // no temporary file stays behind

    // The refreshed list is newer than every file: its own texts are used.
    stamp("media/assets/Yard/Lamp.xml", -100);
    folder_.write("media/assets/Yard/Lamp.xml", named("", "lamp edited later")->toXMLString());
    // The write above moved the file to the present, so it is stamped back again. At -100 it is
    // older than the refreshed list, and the edited text must not appear.
    stamp("media/assets/Yard/Lamp.xml", -100);
    AssetDefinitionListFile second;
    ASSERT_TRUE(second.load("media:/yard.adl"));
    EXPECT_EQ(second.getAssetDefinitions()[1]->getNameInfo(), "lamp from its file");
    EXPECT_EQ(folder_.read("media/yard.adl"), refreshed);
}

TEST_F(AssetDefinitionListFileTest, NamesLeavingTheMediaStorageUseTheirEmbeddedText) {
    // This file really exists beside the media folder, so a load that followed either name would
    // find the text "outside".
    folder_.write("outside.xml", named("", "outside")->toXMLString());
    AssetDefinitionListFile list;
    list.addAssetDefinition(named("../outside.xml", "embedded"));
    list.addAssetDefinition(named(folder_ / "outside.xml", "embedded absolute"));
    ASSERT_TRUE(list.save("media:/escape.adl"));
    // Makes the list older than the outside file. If times alone decided, the file would win; the
    // embedded text must be used regardless.
    stamp("media/escape.adl", -500);
    LogCapture log;
    AssetDefinitionListFile back;
    ASSERT_TRUE(back.load("media:/escape.adl"));
    ASSERT_EQ(back.getAssetDefinitions().size(), 2u);
    EXPECT_EQ(back.getAssetDefinitions()[0]->getNameInfo(), "embedded");
    EXPECT_EQ(back.getAssetDefinitions()[1]->getNameInfo(), "embedded absolute");
    EXPECT_EQ(log.count("leaves the media storage"), 2u);
}

TEST_F(AssetDefinitionListFileTest, DamagedListsFailTheLoadAndKeepTheList) {
    const std::string xml = named("a.xml", "a")->toXMLString();
    // A well-formed list with one entry. It is cut short for one of the cases and loaded whole at
    // the end.
    const std::string good = "2\n1\na.xml\n" + std::to_string(xml.size()) + "\n" + xml + "\n";
    // Each text breaks one expectation of the reader. For example, "lying length" announces 999999
    // characters where only five follow, while "block not a definition" has the correct length of
    // 6 but XML that breaks off inside a tag.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"unknown version", "3\n0\n"},
        {"no version", ""},
        {"text for a version", "two\n0\n"},
        {"lying count", "2\n99999999999\na.xml\n5\n<a/>\n"},
        {"count without entries", "2\n4\n"},
        {"lying length", "2\n1\na.xml\n999999\n<a/>\n"},
        {"cut block", good.substr(0, good.size() - 40)},
        {"block not a definition", "2\n1\na.xml\n6\n<a><b\n"},
        {"version 1 cut", "1\n2\n5\n <a/>"},
    };
    AssetDefinitionListFile list;
    // Present before each failing load, so a load that emptied or partly filled the list before
    // noticing the damage would be caught.
    list.addAssetDefinition(named("kept.xml", "kept"));
    for (const auto& c : cases) {
        folder_.write("media/bad.adl", c.text);
        // A new capture for each case keeps a message from an earlier case from satisfying the
        // check.
        LogCapture log;
        EXPECT_FALSE(list.load("media:/bad.adl")) << c.what;
        EXPECT_TRUE(log.has({"media:/bad.adl", "not loaded"})) << c.what;
        ASSERT_EQ(list.getAssetDefinitions().size(), 1u) << c.what;
        EXPECT_EQ(list.getAssetDefinitions()[0]->getNameInfo(), "kept") << c.what;
    }
    EXPECT_FALSE(list.load("media:/missing.adl"));
    folder_.write("media/good.adl", good);
    EXPECT_TRUE(list.load("media:/good.adl"));
    // A successful load replaces the contents: had the entry been appended, "kept" would still
    // come first.
    EXPECT_EQ(list.getAssetDefinitions()[0]->getNameInfo(), "a");
}

TEST_F(AssetDefinitionListFileTest, NamesWithBlanksAreListedAsInvalid) {
    AssetDefinitionListFile list;
    list.addAssetDefinition(named("my asset.xml", "spaced"));
    LogCapture log;
    // The warning about the name is raised while serializing, so the capture has to exist before
    // this call. Only the name is lost; the definition's text survives.
    const std::string text = list.serialize();
    EXPECT_EQ(text.rfind("2\n1\ninvalid\n", 0), 0u);
    EXPECT_TRUE(log.has({"my asset.xml", "blank"}));
    AssetDefinitionListFile back;
    ASSERT_TRUE(back.parse(text));
    EXPECT_EQ(back.getAssetDefinitions()[0]->getNameInfo(), "spaced");
}

}  // namespace
