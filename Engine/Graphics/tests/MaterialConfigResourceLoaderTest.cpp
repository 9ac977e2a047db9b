/*
 * Runs the material loader against real files in a temporary folder that the IO engine maps to the
 * media prefix. Most tests write a small XML text, load it and look at the float map, the string
 * map and the named getters of the resulting material; others save a material and compare the text
 * or load it again. Refused input has to give a null material or a false result and, in most of
 * these tests, a log entry that LogCapture collects. The IO engine is a single shared instance, so
 * each test sets up its mapping and deletes the engine at the end.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/MaterialConfig.h"
#include "Graphics/gfx/MaterialConfigResourceLoader.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Lowers the file-size limit while it lives, as a full disk would cut a write
// short; the signal such a write raises is ignored, so the write just fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The signal is ignored before the limit drops, because by default SIGXFSZ ends the
        // process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old limits so that the hard limit stays the same. A process without
        // privileges may not raise a lowered hard limit again, and the destructor could then not
        // restore it.
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the steps in reverse: the limit goes back up while the signal is still ignored, and
    // only then does the old handler return.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the handler a second time, possibly while another object
    // still relies on the lowered one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Each test gets its own folder and its own loader. load and loadText take the whole way through
// the IO engine, while folder_ writes and reads the same files directly, so the two sides check
// each other.
class MaterialFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.root() / "media" / "materials");
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (folder_.root() / "media/").string(), plain, 0));
    }
    // Removes the mapping together with the engine. The folder disappears with the fixture, and
    // the next test maps a new one.
    void TearDown() override { IOEngine::deleteInstance(); }

    // The material a file of this text loads as; null when the load fails.
    ref_ptr<MaterialConfig> loadText(const std::string& text, const std::string& file = "rock.mcfg") {
        // With the default name a second call in the same test overwrites the earlier file, so
        // each call loads just the text it was given.
        folder_.write("media/materials/" + file, text);
        return load("media:/materials/" + file);
    }
    // Puts the loader's raw pointer into a ref_ptr at once, so the material is released when the
    // test drops it. A failed load shows as valid() being false.
    ref_ptr<MaterialConfig> load(const std::string& path) {
        return ref_ptr<MaterialConfig>(static_cast<MaterialConfig*>(loader_->load(path, nullptr)));
    }
    // A missing key gives -12345, which no test writes, so it cannot be mistaken for a stored 0.
    static float floatParam(MaterialConfig& m, const std::string& key) {
        auto it = m.getFloatParams().find(key);
        return it == m.getFloatParams().end() ? -12345.0f : it->second;
    }
    // Gives a marker for a missing key, so that a failed comparison shows it plainly.
    static std::string stringParam(MaterialConfig& m, const std::string& key) {
        auto it = m.getStringParams().find(key);
        return it == m.getStringParams().end() ? "<none>" : it->second;
    }

    TempFolder folder_{"tarvisk_mcfg"};
    ref_ptr<MaterialConfigResourceLoader> loader_{new MaterialConfigResourceLoader()};
};

TEST_F(MaterialFileTest, AnswersTheResourceEngineAsAFirstLoaderWithoutDefaultPath) {
    EXPECT_EQ(loader_->getPriority(), 0);
    EXPECT_FALSE(loader_->doAddDefaultPath());
    EXPECT_TRUE(loader_->isExtensionSupported("mcfg"));
    // Letter case in the extension does not matter, but the extension must match in full: "mcf" is
    // refused below.
    EXPECT_TRUE(loader_->isExtensionSupported("MCfg"));
    EXPECT_FALSE(loader_->isExtensionSupported("mcf"));
    EXPECT_FALSE(loader_->isExtensionSupported("xml"));
}

// Where each value lands: numbers (also a written zero) in the float map, the
// rest as written in the string map.
TEST_F(MaterialFileTest, ValuesLandInTheFloatOrTheStringMap) {
    // number counts only when isFloat is set; for the others the text itself is the expected
    // value.
    struct Case {
        const char* value;
        bool isFloat;
        float number;
    };
    // A leading number decides: "  3.25abc" is 3.25 and the rest is dropped. Zero is the special
    // case, since text without a number would also read as 0: "0.0" and "-0.0" are floats, but a
    // bare "0" stays text, just like "false".
    const Case cases[] = {
        {"0", false, 0},
        {"0.0", true, 0},
        {"0.000000", true, 0},
        {"-0.0", true, 0},
        {"1", true, 1},
        {"2.5", true, 2.5},
        {"  3.25abc", true, 3.25},
        {"false", false, 0},
        {"true", false, 0},
        {"textures/rock.dds", false, 0},
        {"+4", true, 4},
        {"1e2", true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ref_ptr<MaterialConfig> m =
            loadText(std::string("<MATERIAL><EFFECT name=\"E\"/><PARAM key=\"") + c.value + "\"/></MATERIAL>");
        ASSERT_TRUE(m.valid());
        if (c.isFloat) {
            EXPECT_EQ(floatParam(*m, "key"), c.number);
            // Each value must land in one map only, so the other one is checked for the key as
            // well.
            EXPECT_EQ(m->getStringParams().count("key"), 0u);
        } else {
            EXPECT_EQ(stringParam(*m, "key"), c.value);
            EXPECT_EQ(m->getFloatParams().count("key"), 0u);
        }
    }
}

// The root may have any name and the first EFFECT counts. Of a PARAM only the first attribute is
// read, so specmap_scale is dropped, and one without attributes is skipped. Lower-case param and a
// PARAM inside another element are ignored.
TEST_F(MaterialFileTest, ReadsEffectDedicatedKeysAndIgnoresTheRest) {
    ref_ptr<MaterialConfig> m = loadText(
        "<?xml version=\"1.0\"?>\n<ANYTHING>\n"
        "  <!-- a comment -->\n"
        "  <EFFECT name=\"AssetDefaultEffect\" other=\"x\"/>\n"
        "  <EFFECT name=\"Second\"/>\n"
        "  <PARAM glossiness=\"shiny\"/>\n"
        "  <PARAM rim=\"1\"/><PARAM rim=\"2\"/>\n"
        "  <PARAM normal_map_scale=\"0.5\" specmap_scale=\"9\"/>\n"
        "  <PARAM/>\n"
        "  <param ambient_spec=\"7\"/>\n"
        "  <GROUP><PARAM direct_light_intensity=\"3\"/></GROUP>\n"
        "</ANYTHING>\n");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getMaterialName(), "rock");
    EXPECT_EQ(m->getEffectName(), "AssetDefaultEffect");
    // glossiness is one of the keys with a getter of its own, and text for it becomes 0 in the
    // float map. A free key with the same text would go to the string map.
    EXPECT_EQ(m->getGlossiness(), 0.0f);
    EXPECT_EQ(floatParam(*m, "glossiness"), 0.0f);
    EXPECT_EQ(m->getRim(), 2.0f);
    EXPECT_EQ(m->getNormalMapScale(), 0.5f);
    EXPECT_EQ(m->getSpecMapScale(), 0.0f);
    EXPECT_EQ(m->getFloatParams().count("specmap_scale"), 0u);
    EXPECT_EQ(m->getAmbientSpec(), 0.0f);
    EXPECT_EQ(m->getDirLightIntensity(), 0.0f);
    // The three entries are glossiness, rim and normal_map_scale; the repeated rim fills one entry
    // with its last value.
    EXPECT_EQ(m->getFloatParams().size(), 3u);
    EXPECT_TRUE(m->getStringParams().empty());
}

// The log must name the repeated key once and leave out the one that appears a single time.
TEST_F(MaterialFileTest, ARepeatedKeyIsLoggedAndTheLastValueCounts) {
    LogCapture log;
    ref_ptr<MaterialConfig> m = loadText("<MATERIAL><PARAM rim=\"1\"/><PARAM rim=\"2\"/><PARAM a=\"b\"/></MATERIAL>");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getRim(), 2.0f);
    EXPECT_EQ(log.count("\"rim\" more than once"), 1u);
    EXPECT_EQ(log.count("\"a\" more than once"), 0u);
}

// A repeated key replaces an earlier value only within the same map. With one number and one text
// both stay, so a reader must know which map to ask.
TEST_F(MaterialFileTest, ANumberAndATextOfOneKeyFillBothMaps) {
    ref_ptr<MaterialConfig> m = loadText("<MATERIAL><PARAM k=\"1.5\"/><PARAM k=\"word\"/></MATERIAL>");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(floatParam(*m, "k"), 1.5f);
    EXPECT_EQ(stringParam(*m, "k"), "word");
}

// XML turns CR LF and a lone CR into a line feed before anything else is read. The break inside
// the value of d is the critical part, as a stray CR would end up in the string map.
TEST_F(MaterialFileTest, LineEndsDoNotChangeTheMaterial) {
    const std::string lf =
        "<MATERIAL>\n<EFFECT name=\"E\"/>\n<PARAM d=\"a\nb\"/>\n<PARAM rim=\"0.25\"/>\n</MATERIAL>\n";
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    ref_ptr<MaterialConfig> a = loadText(lf, "a.mcfg");
    ref_ptr<MaterialConfig> b = loadText(crlf, "b.mcfg");
    ref_ptr<MaterialConfig> c = loadText(cr, "c.mcfg");
    ASSERT_TRUE(a.valid() && b.valid() && c.valid());
    // The material name is left out of the comparison because the three files have different
    // names.
    for (MaterialConfig* m : {b.get(), c.get()}) {
        EXPECT_EQ(m->getEffectName(), a->getEffectName());
        EXPECT_EQ(m->getFloatParams(), a->getFloatParams());
        EXPECT_EQ(m->getStringParams(), a->getStringParams());
    }
}

// Files that are not a whole XML document are refused, logged with their name.
TEST_F(MaterialFileTest, FilesThatAreNotWholeXmlDocumentsAreRefused) {
    // Strings with NUL bytes are given with their length, 10 and 38, since the constructor would
    // otherwise stop at the first NUL. In the "nul inside" case the document goes on properly
    // after the NUL, so the loader has to look at the whole length to notice it.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"words", "just words"},
        {"comment only", "<!-- nothing -->"},
        {"cut short", "<MATERIAL><EFFECT name=\"E\"/><PARAM rim=\"1\"/>"},
        {"cut in a tag", "<MATERIAL><PARAM rim=\"1"},
        {"utf-16", std::string("\xFF\xFE<\0M\0/\0>\0", 10)},
        {"nul inside", std::string("<MATERIAL>\0<PARAM rim=\"1\"/></MATERIAL>", 38)},
        // A broken UTF-8 lead byte would take the closing quote with it.
        {"broken utf-8", "<MATERIAL><EFFECT name=\"\xC5\"/><PARAM rim=\"1\"/></MATERIAL>"},
        {"overlong utf-8", "<MATERIAL><EFFECT name=\"\xC0\xAF\"/></MATERIAL>"},
        {"surrogate", "<MATERIAL><EFFECT name=\"\xED\xA0\x80\"/></MATERIAL>"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // A new capture for each case, so that the message of an earlier file cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(loadText(text).valid());
        EXPECT_TRUE(log.has({"media:/materials/rock.mcfg", "not read"}));
    }
}

// The UTF-8 byte order mark in front is accepted, and characters of two and four bytes arrive byte
// for byte.
TEST_F(MaterialFileTest, UnicodeTextReadsAsItStands) {
    ref_ptr<MaterialConfig> m =
        loadText("\xEF\xBB\xBF<MATERIAL><EFFECT name=\"Caf\xC3\xA9\"/><PARAM note=\"\xF0\x9F\x9A\x97\"/></MATERIAL>");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getEffectName(), "Caf\xC3\xA9");
    EXPECT_EQ(stringParam(*m, "note"), "\xF0\x9F\x9A\x97");
}

// The tags are never closed, so a parser would refuse this text too. The log has to speak of
// nesting, which shows that the depth was checked before that.
TEST_F(MaterialFileTest, DeeplyNestedFilesAreRefusedBeforeParsing) {
    std::string text = "<MATERIAL><EFFECT name=\"E\"/>";
    for (int i = 0; i < 60000; ++i) text += "<PARAM>";
    LogCapture log;
    EXPECT_FALSE(loadText(text).valid());
    EXPECT_TRUE(log.has({"media:/materials/rock.mcfg", "nest"}));
}

// A value that reads as NaN or infinity, or beyond a float, is skipped and
// logged; the rest of the file counts.
TEST_F(MaterialFileTest, ValuesThatAreNotFiniteNumbersAreSkipped) {
    // The list covers different limits: 1e999 is too large even for a double, while -1e39 and
    // 3.5e38 fit a double but not a float, whose largest value is about 3.4028e38.
    for (const char* value : {"nan", "NaN", "inf", "-infinity", "1e999", "-1e39", "3.5e38"}) {
        SCOPED_TRACE(value);
        LogCapture log;
        ref_ptr<MaterialConfig> m = loadText(std::string("<MATERIAL><PARAM glossiness=\"") + value +
                                             "\"/><PARAM scale=\"" + value + "\"/><PARAM rim=\"2\"/></MATERIAL>");
        ASSERT_TRUE(m.valid());
        EXPECT_EQ(m->getGlossiness(), 0.0f);
        EXPECT_EQ(m->getFloatParams().count("glossiness"), 0u);
        EXPECT_EQ(m->getFloatParams().count("scale"), 0u);
        // A skipped number must not turn up as text either.
        EXPECT_EQ(m->getStringParams().count("scale"), 0u);
        EXPECT_EQ(m->getRim(), 2.0f);
        // One entry for the key with a getter and one for the free key, so both ways of storing a
        // value make the check.
        EXPECT_EQ(log.count("is not a finite number"), 2u);
        EXPECT_TRUE(log.has({"rock.mcfg", "scale", value}));
    }
    // The largest float still counts.
    ref_ptr<MaterialConfig> m = loadText("<MATERIAL><PARAM rim=\"3.4e38\"/></MATERIAL>");
    ASSERT_TRUE(m.valid());
    EXPECT_FLOAT_EQ(m->getRim(), 3.4e38f);
}

// The second file exists and is valid XML, so it is the missing extension that makes the load
// fail.
TEST_F(MaterialFileTest, MissingFilesAndNamesWithoutExtensionGiveNothing) {
    EXPECT_FALSE(load("media:/materials/absent.mcfg").valid());
    folder_.write("media/materials/noext", "<MATERIAL/>");
    EXPECT_FALSE(load("media:/materials/noext").valid());
}

// The folder part ends at the last slash or backslash, whichever comes later, and the name then
// runs to the first dot. Dots in folders do not count: "a.b/c.d.e.mcfg" gives "c". A file name
// without a dot gives an empty name.
TEST_F(MaterialFileTest, TheNameIsTheFileNameBeforeItsFirstDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"media:/materials\\rock.mcfg", "rock"},
        {"materials\\rock.mcfg", "rock"},
        {"media:/materials/rock.mcfg", "rock"},
        {"rock.wet.mcfg", "rock"},
        {"my.folder\\sub/stone.mcfg", "stone"},
        {"my.folder/noext", ""},
        {"a.b/c.d.e.mcfg", "c"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(MaterialConfigResourceLoader::materialNameOf(path), name) << path;
    ref_ptr<MaterialConfig> m = loadText("<MATERIAL/>", "rock.wet.mcfg");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getMaterialName(), "rock");
}

// At first only the nested file exists, so "materials\\rock.mcfg" is found below the material
// folder, at media/materials/materials. Once media/materials/rock.mcfg exists, the same path finds
// that one through the media root, although the nested file is still there.
TEST_F(MaterialFileTest, APathWithoutPrefixPrefersTheMediaRootThenTheMaterialFolder) {
    folder_.write("media/materials/materials/rock.mcfg", "<M><EFFECT name=\"Nested\"/></M>");
    ref_ptr<MaterialConfig> m = load("materials\\rock.mcfg");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getEffectName(), "Nested");
    folder_.write("media/materials/rock.mcfg", "<M><EFFECT name=\"Direct\"/></M>");
    m = load("materials\\rock.mcfg");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getEffectName(), "Direct");
}

// Numbers come first and texts after them, each group sorted by key, so the same material gives
// the same file whatever the order of the setParam calls. Numbers have six decimals, and
// 123.456789 appears as 123.456787 because that is the nearest float. Zero is written as 0.000000,
// which reads back into the float map; a bare 0 would come back as text.
TEST_F(MaterialFileTest, WritesSortedParametersThatReadBackTheSameAndPassXmllint) {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setEffectName("Asset\"Default&<Effect>");
    m->setParam("glossiness", 0.5f);
    m->setParam("zero", 0.0f);
    m->setParam("b_scale", 123.456789f);
    m->setParam("diffuse", std::string("textures/rock.dds"));
    m->setParam("note", std::string("a \"quoted\" <text> & more"));
    ASSERT_TRUE(loader_->write(m.get(), "media:/materials/out.mcfg", nullptr));

    const std::string text = folder_.read("media/materials/out.mcfg");
    const std::string expected =
        "<MATERIAL>\n"
        // A value holding a double quote is put in single quotes by the XML printer.
        "    <EFFECT name='Asset&quot;Default&amp;&lt;Effect&gt;' />\n"
        "    <PARAM b_scale=\"123.456787\" />\n"
        "    <PARAM glossiness=\"0.500000\" />\n"
        "    <PARAM zero=\"0.000000\" />\n"
        "    <PARAM diffuse=\"textures/rock.dds\" />\n"
        "    <PARAM note='a &quot;quoted&quot; &lt;text&gt; &amp; more' />\n"
        "</MATERIAL>\n";
    EXPECT_EQ(text, expected);

    // Has a second, independent parser accept the file; this needs xmllint on the path of the
    // machine that runs the tests.
    const std::string command = "xmllint --noout '" + (folder_ / "media/materials/out.mcfg") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    ref_ptr<MaterialConfig> back = load("media:/materials/out.mcfg");
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back->getEffectName(), m->getEffectName());
    EXPECT_EQ(back->getStringParams(), m->getStringParams());
    ASSERT_EQ(back->getFloatParams().size(), 3u);
    EXPECT_EQ(floatParam(*back, "zero"), 0.0f);
    EXPECT_EQ(back->getGlossiness(), 0.5f);
    EXPECT_NEAR(floatParam(*back, "b_scale"), 123.456789f, 1e-4);
}

// A target without a prefix or folder goes into media/materials, so loading it from there must
// find it.
TEST_F(MaterialFileTest, APlainNameIsWrittenIntoTheMaterialFolder) {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setParam("rim", 1.0f);
    ASSERT_TRUE(loader_->write(m.get(), "plain.mcfg", nullptr));
    EXPECT_TRUE(folder_.exists("media/materials/plain.mcfg"));
    ref_ptr<MaterialConfig> back = load("media:/materials/plain.mcfg");
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back->getRim(), 1.0f);
}

// One bad key stops the whole save: rim is valid, yet no file may appear. The empty key is refused
// as well, and so is the colon, although XML itself allows it in a name.
TEST_F(MaterialFileTest, RefusesKeysThatAreNotXmlNames) {
    for (const char* key : {"two words", "1st", "a<b", "", "x:y", "-lead", "quote\""}) {
        SCOPED_TRACE(key);
        LogCapture log;
        ref_ptr<MaterialConfig> m(new MaterialConfig());
        m->setParam("rim", 1.0f);
        m->setParam(key, std::string("v"));
        EXPECT_FALSE(loader_->write(m.get(), "media:/materials/bad.mcfg", nullptr));
        EXPECT_EQ(log.count("is not an XML name"), 1u);
        EXPECT_FALSE(folder_.exists("media/materials/bad.mcfg"));
    }
    for (const char* key : {"_a", "a.b-c_9", "Glossiness"}) EXPECT_TRUE(MaterialConfigResourceLoader::isXmlName(key));
}

// A target with a storage prefix is used as it stands, through the IO
// engine into its mapped folder (backslashes included); one whose prefix no
// storage maps, or that climbs out of its storage, is refused.
TEST_F(MaterialFileTest, PrefixedTargetsAreWrittenWhereTheirStorageMapsThem) {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setParam("rim", 1.0f);
    // Each pair is the target and the file expected below the temporary folder. A backslash in the
    // target must act as a folder separator.
    const std::pair<const char*, const char*> written[] = {
        {"media:/elsewhere.mcfg", "media/elsewhere.mcfg"},
        {"media:/materials\\sub.mcfg", "media/materials/sub.mcfg"},
        {"media:/materials\\rock.mcfg", "media/materials/rock.mcfg"},
    };
    for (const auto& [target, file] : written) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(loader_->write(m.get(), target, nullptr));
        EXPECT_TRUE(folder_.exists(file));
        ref_ptr<MaterialConfig> back = load(target);
        ASSERT_TRUE(back.valid());
        EXPECT_EQ(back->getRim(), 1.0f);
    }
    // Nothing lands in the working folder under a name made of backslashes.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();

    // "pmedia:" ends in the name of a mapped prefix, so a search for the prefix anywhere in the
    // path would accept it. The two targets with ".." would both end at outside.mcfg, next to the
    // media folder, which is checked below.
    for (const char* target : {"pmedia:/materials/x.mcfg", "other:/x.mcfg", "media:/../outside.mcfg",
                               "media:/materials/../../outside.mcfg"}) {
        SCOPED_TRACE(target);
        LogCapture log;
        EXPECT_FALSE(loader_->write(m.get(), target, nullptr));
        EXPECT_GE(log.count(), 1u);
    }
    EXPECT_FALSE(folder_.exists("outside.mcfg"));
    // Saving no material at all is a failure too, not a crash.
    EXPECT_FALSE(loader_->write(nullptr, "media:/materials/x.mcfg", nullptr));
}

// A file cannot replace a folder, so both the prefixed and the plain target must fail, and the
// folder has to be there afterwards.
TEST_F(MaterialFileTest, AFolderAsTheTargetFailsAndIsLogged) {
    std::filesystem::create_directories(folder_.root() / "media" / "materials" / "taken.mcfg");
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setParam("rim", 1.0f);
    LogCapture log;
    EXPECT_FALSE(loader_->write(m.get(), "media:/materials/taken.mcfg", nullptr));
    EXPECT_FALSE(loader_->write(m.get(), "taken.mcfg", nullptr));
    EXPECT_TRUE(log.has({"taken.mcfg", "could not be written"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.root() / "media" / "materials" / "taken.mcfg"));
}

// The save replaces the file whole: a write cut off by the file-size limit
// leaves the old file as it was.
TEST_F(MaterialFileTest, ASaveCutOffLeavesTheOldFileWhole) {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setParam("rim", 1.0f);
    ASSERT_TRUE(loader_->write(m.get(), "media:/materials/keep.mcfg", nullptr));
    const std::string before = folder_.read("media/materials/keep.mcfg");
    // Without this check, two empty strings would compare equal at the end and prove nothing.
    ASSERT_FALSE(before.empty());
    // 200 values of 40 characters make more than 8000 bytes, far over the limit of 64, so the save
    // cannot finish.
    for (int i = 0; i < 200; ++i) m->setParam("key_" + std::to_string(i), std::string(40, 'v'));
    {
        LogCapture log;
        // The limit holds only inside this block. It is declared after the log and so is lifted
        // first, and the file is read back under normal conditions.
        FileSizeLimit limit(64);
        EXPECT_FALSE(loader_->write(m.get(), "media:/materials/keep.mcfg", nullptr));
    }
    EXPECT_EQ(folder_.read("media/materials/keep.mcfg"), before);
}

}  // namespace
