/*
 * Checks the material manager reached through the engine: how ids and names are handed out, which
 * values are refused, and how the binary and XML forms are read, written and reloaded. Most tests
 * work on the fixture engine's own manager, so ids count up from 0 within a test. Where a test
 * needs a manager with no materials yet, it builds one from the shared SDK. The golden file links
 * the binary tests: one compares the writer's output with it, one damages copies of it, and one
 * reloads it through the engine.
 */
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <filesystem>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Physic/PhysicMaterialManager.h"
#include "PhysicTestSupport.h"
#include "TestSupport/LogCapture.h"

using namespace physx;

namespace {
class PhysicMaterialTest : public PhysicEngineFixture {
protected:
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        createScene();
        manager_ = engine_->getPhysicMaterialManager();
    }
    // A file that cannot be opened gives an empty string here, not an error, because the stream
    // iterators are then at their end at once. The size check of 67 is what reports that in the
    // byte comparison.
    std::string golden() const {
        std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/one_default_material.bin",
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    PhysicMaterialManager* manager_ = nullptr;
};
}  // namespace

TEST_F(PhysicMaterialTest, IdsFollowCreationAndAreNeverGivenTwice) {
    PhysicMaterialProperties p;
    // Created as b, c, a, the materials get ids 0, 1, 2. The order is deliberately not
    // alphabetical, so the list by name (a, b, c) and the list by id (b, c, a) differ.
    for (const char* n : {"b", "c", "a"}) ASSERT_TRUE(manager_->createMaterial(p, n).valid());
    EXPECT_EQ(manager_->getMaterialID("b"), 0u);
    EXPECT_EQ(manager_->getMaterialID("a"), 2u);
    EXPECT_EQ(manager_->getMaterialNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(manager_->getMaterialNamesSortedByIDs(), (std::vector<std::string>{"b", "c", "a"}));
    // This reference keeps the material alive after the manager drops its own, so releasing a name
    // does not pull the object from under other holders.
    ref_ptr<PhysicMaterial> kept = manager_->getMaterial("b");
    EXPECT_TRUE(manager_->releaseMaterial("b"));
    EXPECT_FALSE(manager_->releaseMaterial("b"));
    EXPECT_TRUE(kept.valid());
    ASSERT_TRUE(manager_->createMaterial(p, "d").valid());
    // Two materials are left, yet the new id is 3: ids come from a running count and not from the
    // number of materials. Id 0, once "b", now finds no name.
    EXPECT_EQ(manager_->getMaterialID("d"), 3u);
    EXPECT_EQ(manager_->getMaterialNameFromID(2), "a");
    EXPECT_EQ(manager_->getMaterialNameFromID(0), "");
    EXPECT_EQ(manager_->getPhysXMaterialFromID(3), manager_->getPhysXMaterial("d"));
    // An unknown name also gives 0, which is a valid id for the first material. Only the pointer
    // lookup on the next line tells a missing name apart.
    EXPECT_EQ(manager_->getMaterialID("none"), 0u);
    EXPECT_EQ(manager_->getPhysXMaterial("none"), nullptr);
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreRefusedOnBothPaths) {
    PhysicMaterialProperties p;
    p.restitution = 1.5f;
    EXPECT_FALSE(manager_->createMaterial(p, "new").valid());
    PhysicMaterialProperties good;
    good.static_friction = 0.7f;
    ref_ptr<PhysicMaterial> m = manager_->createMaterial(good, "kept");
    ASSERT_TRUE(m.valid());
    // A refused update must leave the old values whole: the restitution stays at 0 and does not
    // become 1.5.
    EXPECT_FALSE(manager_->updateMaterial(p, "kept").valid());
    EXPECT_FLOAT_EQ(m->getPxMaterial()->getRestitution(), 0.0f);
    good.static_friction = 0.2f;
    // An accepted update changes the material in place. The same object and id come back, so those
    // who hold the pointer see the new friction without looking it up again.
    EXPECT_EQ(manager_->updateMaterial(good, "kept").get(), m.get());
    EXPECT_FLOAT_EQ(m->getPxMaterial()->getStaticFriction(), 0.2f);
    EXPECT_EQ(m->getID(), 0u);
    EXPECT_STREQ(static_cast<const char*>(m->getPxMaterial()->userData), "PhysicMaterialManager::createMaterial");
}

TEST_F(PhysicMaterialTest, OnDemandMaterialsAreSharedWithinAHundredth) {
    // The first request creates the material. 0.505 and 0.495 are each 0.005 away and share it,
    // while 0.52 is 0.02 away and gets its own.
    PxMaterial* a = manager_->getOnDemandPxMaterial(0.5f, 0.5f, 0.1f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager_->getOnDemandPxMaterial(0.505f, 0.495f, 0.1f), a);
    PxMaterial* b = manager_->getOnDemandPxMaterial(0.52f, 0.5f, 0.1f);
    EXPECT_NE(b, a);
    // The range check covers this path too: a restitution of 2 gives null.
    EXPECT_EQ(manager_->getOnDemandPxMaterial(0.5f, 0.5f, 2.0f), nullptr);
}

TEST_F(PhysicMaterialTest, TheBinaryFileMatchesTheGoldenCopyAndReadsBack) {
    ByteWriter empty;
    // With no materials the writer reports failure and leaves the buffer untouched, so no header
    // without entries is produced.
    EXPECT_FALSE(manager_->writeMaterialFileData(empty));
    EXPECT_EQ(empty.getBufferSize(), 0);
    ASSERT_TRUE(manager_->createMaterial(PhysicMaterialProperties(), "x").valid());
    ByteWriter writer;
    ASSERT_TRUE(manager_->writeMaterialFileData(writer));
    const std::string expected = golden();
    // Both sizes are asserted before the comparison, since memcmp reads 67 bytes from each side
    // whatever they hold.
    ASSERT_EQ(expected.size(), 67u);
    ASSERT_EQ(writer.getBufferSize(), 67);
    EXPECT_EQ(std::memcmp(writer.getBuffer(), expected.data(), 67), 0);

    // Separate managers write and read, so the values found in the second one can only have come
    // through the bytes, and "y" takes id 0 there.
    PhysicMaterialManager fresh(PhysicEngine::getSDK());
    PhysicMaterialProperties tyres;
    tyres.onroad_tire_friction = 0.25f;
    tyres.rumble_factor = 3.0f;
    fresh.createMaterial(tyres, "y");
    ByteWriter two;
    ASSERT_TRUE(fresh.writeMaterialFileData(two));
    PhysicMaterialManager back(PhysicEngine::getSDK());
    ByteReader reader(two.getBuffer(), static_cast<uint32_t>(two.getBufferSize()), false);
    ASSERT_TRUE(back.readMaterialFileData(reader));
    ref_ptr<PhysicMaterial> y = back.getMaterial("y");
    ASSERT_TRUE(y.valid());
    EXPECT_FLOAT_EQ(y->getOnroadTireFriction(), 0.25f);
    EXPECT_FLOAT_EQ(y->getRumbleFactor(), 3.0f);
    EXPECT_EQ(y->getProperties().friction_combine_mode, PxCombineMode::eMULTIPLY);
    EXPECT_EQ(y->getID(), 0u);
}

TEST_F(PhysicMaterialTest, BadBinaryFilesReadNothing) {
    const std::string good = golden();
    // Each case changes one part of a good file, so that part is the reason for the refusal. The
    // cuts show the layout: byte order at 21, version at 25, count at 29, first name at 33. The
    // four-byte strings are given an explicit length because they contain zero bytes, at which a
    // plain C string would end. The oversized count is 127 or 2130706432, depending on byte order;
    // neither fits in the 34 bytes that follow.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 2", good.substr(0, 25) + std::string("\0\0\0\2", 4) + good.substr(29)},
        {"byte order 2", good.substr(0, 21) + std::string("\2\2\2\2", 4) + good.substr(25)},
        {"truncated entry", good.substr(0, 60)},
        {"count beyond the bytes", good.substr(0, 29) + std::string("\x7f\0\0\0", 4) + good.substr(33)},
        {"name without its end", good.substr(0, 33) + "xyz"},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so the check for emptiness cannot be upset by an earlier
        // one.
        PhysicMaterialManager m(PhysicEngine::getSDK());
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_FALSE(m.readMaterialFileData(reader)) << c.what;
        EXPECT_TRUE(m.getMaterials().empty()) << c.what;
    }
}

TEST_F(PhysicMaterialTest, XmlFilesFollowTheirRules) {
    EXPECT_FALSE(manager_->readMaterialFileData(std::string("<M version=\"2\"><MATERIAL name=\"a\"/></M>")));
    EXPECT_FALSE(manager_->existMaterial("a"));
    // A root of the right version with no materials in it is a success, unlike writing an empty
    // manager to binary.
    EXPECT_TRUE(manager_->readMaterialFileData(std::string("<M version=\"1\"/>")));
    EXPECT_FALSE(manager_->readMaterialFileData(std::string("not xml <")));
    // XML entries take effect one by one: "first" stays although the call fails at "second", whose
    // restitution of 3 is out of range. Callers cannot take false to mean that nothing changed.
    EXPECT_FALSE(manager_->readMaterialFileData(
        std::string("<M version=\"1\"><MATERIAL name=\"first\" restitution=\"0.5\"/><MATERIAL name=\"second\" "
                    "restitution=\"3\"/></M>")));
    EXPECT_TRUE(manager_->existMaterial("first"));
    EXPECT_FALSE(manager_->existMaterial("second"));
    // A material without a name is still created, under a fixed fallback name, and its missing
    // attributes take the defaults.
    ASSERT_TRUE(manager_->readMaterialFileData(std::string("<M version=\"1\"><MATERIAL/></M>")));
    ref_ptr<PhysicMaterial> d = manager_->getMaterial("InvalidMaterialName");
    ASSERT_TRUE(d.valid());
    EXPECT_FLOAT_EQ(d->getStaticFriction(), 1.0f);
    EXPECT_FLOAT_EQ(d->getRumbleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(d->getRestitution(), 0.0f);
}

TEST_F(PhysicMaterialTest, NumbersAreReadTheSameInAnyLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // German writes the decimal point as a comma, so a parser that follows the locale would stop
    // at the point in "0.75" and return 0. Where the locale is not installed the call returns null
    // and the test runs in the current one.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ASSERT_TRUE(manager_->readMaterialFileData(
        std::string("<M version=\"1\"><MATERIAL name=\"l\" static_friction=\"0.75\" rumble_factor=\"abc\"/></M>")));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(manager_->getMaterial("l")->getStaticFriction(), 0.75f) << (german ? "under de_DE" : "");
    // Text that is no number reads as 0, not as the default of 1 that a missing attribute gets.
    EXPECT_FLOAT_EQ(manager_->getMaterial("l")->getRumbleFactor(), 0.0f);
}

TEST_F(PhysicMaterialTest, AReloadedFileKeepsIdsAndAddsNewNames) {
    folder_.write("media/m.xml", "<M version=\"1\"><MATERIAL name=\"a\"/><MATERIAL name=\"b\"/></M>");
    ASSERT_TRUE(engine_->loadMaterialFile("m.xml", false));
    const unsigned b = manager_->getMaterialID("b");
    // The second version drops "a", changes "b" and puts "c" first. On reload "b" keeps id 1 and
    // takes the new friction, "a" stays although the file no longer names it, and "c" gets the
    // next id, 2, despite its place in the file.
    folder_.write("media/m.xml",
                  "<M version=\"1\"><MATERIAL name=\"c\"/><MATERIAL name=\"b\" static_friction=\"0.1\"/></M>");
    manager_->hookCall("media:/m.xml");
    EXPECT_EQ(manager_->getMaterialID("b"), b);
    EXPECT_FLOAT_EQ(manager_->getMaterial("b")->getStaticFriction(), 0.1f);
    EXPECT_TRUE(manager_->existMaterial("a"));
    EXPECT_EQ(manager_->getMaterialID("c"), 2u);
}

TEST_F(PhysicMaterialTest, AHookedBinaryFileReloadsAsBinary) {
    folder_.write("pmedia/m.bin", golden());
    ASSERT_TRUE(engine_->loadMaterialFile("m.bin", true));
    // Released first, so that finding "x" afterwards proves the file was read again. The hook
    // receives just a path, with no flag to say that the file is binary.
    manager_->releaseMaterial("x");
    manager_->hookCall("pmedia:/m.bin");
    EXPECT_TRUE(manager_->existMaterial("x"));
}

// A material file that cannot be read leaves the materials as they were, and says so.
TEST_F(PhysicMaterialTest, AnUnreadableMaterialFileIsLogged) {
    std::filesystem::create_directories(folder_ / "media/folder.xml");
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. A loader that simply opened the path would hang instead of failing.
    ASSERT_EQ(::mkfifo((folder_ / "media/pipe.xml").c_str(), 0600), 0);
    for (const char* name : {"missing.xml", "folder.xml", "pipe.xml"}) {
        LogCapture log;
        EXPECT_FALSE(engine_->loadMaterialFile(name, false)) << name;
        EXPECT_TRUE(log.has({"physic material file \"media:/" + std::string(name) + "\"", "cannot be read"})) << name;
    }
    folder_.write("media/m.xml", "<M version=\"1\"><MATERIAL name=\"a\"/></M>");
    ASSERT_TRUE(engine_->loadMaterialFile("m.xml", false));
    // The file is removed after a good load, so the reload knows a path but finds nothing there.
    // The materials already loaded must survive that.
    std::filesystem::remove(folder_ / "media/m.xml");
    LogCapture log;
    EXPECT_FALSE(engine_->reloadMaterialFile());
    EXPECT_TRUE(log.has({"physic material file \"media:/m.xml\"", "cannot be read again"}));
    EXPECT_TRUE(manager_->existMaterial("a"));
}

TEST_F(PhysicMaterialTest, DeeplyNestedXmlIsRefusedBeforeParsing) {
    std::string text = "<M version=\"1\">";
    // The tags are never closed either, so a false result alone would not show which check refused
    // the text. The log entry about nesting does.
    for (int i = 0; i < 60000; ++i) text += "<MATERIAL name=\"m\">";
    LogCapture log;
    EXPECT_FALSE(manager_->readMaterialFileData(text));
    EXPECT_TRUE(log.has({"physic material file", "nest"}));
    EXPECT_FALSE(manager_->existMaterial("m"));
}
