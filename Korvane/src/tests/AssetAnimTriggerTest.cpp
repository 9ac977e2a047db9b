/*
 * Tests the trigger that starts named animations on the instances of an asset, and the manager
 * that writes the asset definitions in use when a scene begins. The record tests run without the
 * fixture: record() builds bytes, read() feeds them to a trigger, and the trigger's two strings
 * show what was taken over. The fixture tests define an asset, place instances, fire the trigger
 * directly and then look at the state of the animation components. The manager tests compare the
 * written file byte for byte with one built by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ComponentFixture.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimTrigger.h"
#include "Korvane/components/AssetNodeManager.h"

namespace {

using Anim = AnimationComponentInstance;
constexpr const char* kDoor = "assets/yard/door.xml";

// Writes the header and then the strings, whatever the version says. A record of version 0 or 1
// made here therefore holds more than that version reads.
ByteWriter record(int32_t version, const std::vector<std::string>& names, const char* type = "EVT_ASSET_TRIG_ID") {
    ByteWriter w;
    w.writeBufferValidate(type, version);
    for (const std::string& name : names) w.writeString(name);
    return w;
}

bool read(AssetAnimTrigger& trigger, const ByteWriter& bytes) {
    ByteReader reader(bytes.getBuffer(), static_cast<uint32_t>(bytes.getBufferSize()), false);
    return trigger.onDeserializeEvent(reader);
}

TEST(AssetAnimTriggerRecordTest, EachVersionReadsWhatItHolds) {
    struct Case {
        int32_t version;
        std::string file;
        std::string identifier;
    };
    // The trigger starts with "old.xml" and "old", so a field that a version does not read shows
    // its earlier value. Version 0 takes neither string, version 1 only the file name, and version
    // 3 is read like version 2.
    const Case cases[] = {
        {0, "old.xml", "old"},
        {1, "assets/door.xml", "old"},
        {2, "assets/door.xml", "open"},
        {3, "assets/door.xml", "open"},
    };
    for (const Case& c : cases) {
        AssetAnimTrigger trigger;
        trigger.setAssetFileName("old.xml");
        trigger.setAnimIdentifier("old");
        EXPECT_TRUE(read(trigger, record(c.version, {"assets/door.xml", "open"}))) << c.version;
        EXPECT_EQ(trigger.getAssetFileName(), c.file) << c.version;
        EXPECT_EQ(trigger.getAnimIdentifier(), c.identifier) << c.version;
    }
}

TEST(AssetAnimTriggerRecordTest, WhatItWritesReadsBackAndAClonedNodeKeepsIt) {
    AssetAnimTrigger trigger;
    trigger.setAssetFileName("assets/yard/door.xml");
    trigger.setAnimIdentifier("open");
    ByteWriter bytes;
    ASSERT_TRUE(trigger.onSerializeEvent(bytes));
    // Comparing bytes pins the written version, 2, and the order of file name before identifier.
    // Reading the record back alone would not notice if writer and reader changed together.
    const ByteWriter expected = record(2, {"assets/yard/door.xml", "open"});
    ASSERT_EQ(bytes.getBufferSize(), expected.getBufferSize());
    EXPECT_EQ(std::memcmp(bytes.getBuffer(), expected.getBuffer(), static_cast<size_t>(bytes.getBufferSize())), 0);
    // The clone is a separate object that belongs to the caller, hence the delete below.
    AbstractEventNode* copy = trigger.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<AssetAnimTrigger*>(copy)->getAnimIdentifier(), "open");
    EXPECT_EQ(copy->getTypeName(), "AssetAnimTrigger");
    delete copy;
}

TEST(AssetAnimTriggerRecordTest, DamagedRecordsAreRefusedAndChangeNothing) {
    ByteWriter swapped;
    // Has to be on before the header is written, because the header is what tells the reader which
    // byte order the record has.
    swapped.enableEndianSwap(true);
    swapped.writeBufferValidate("EVT_ASSET_TRIG_ID", 2);
    swapped.writeString("assets/door.xml");
    swapped.writeString("open");
    const ByteWriter good = record(2, {"assets/door.xml", "open"});
    ByteWriter cut;
    // Three bytes short, the record ends inside "open" while the file name is still whole. Since
    // the test expects "kept.xml" afterwards, the trigger may take over the file name only once
    // the identifier has been read as well.
    cut.write8(good.getBuffer(), static_cast<uint32_t>(good.getBufferSize() - 3));
    ByteWriter header;
    // Ten bytes end in the middle of the 17 characters of the type name.
    header.write8(good.getBuffer(), 10);
    // One byte over the limit, with all its bytes present, so it is the limit that refuses it and
    // not a lack of data.
    const ByteWriter oversized = record(2, {std::string(AssetAnimTrigger::kMaxNameBytes + 1, 'a'), "open"});
    const ByteWriter foreign = record(2, {"assets/door.xml", "open"}, "EVT_CONTACT_ASSET_ID");
    ByteWriter badOrder;
    // A header put together by hand: the 17 characters of the type name with their terminating
    // zero, then the byte order mark, then version 2.
    badOrder.write8("EVT_ASSET_TRIG_ID", 18);
    const uint32_t nonsense = 0x01020304;
    badOrder.writeInt(nonsense);
    badOrder.writeInt(int32_t{2});
    for (const ByteWriter* bytes : std::vector<const ByteWriter*>{&cut, &header, &oversized, &foreign, &badOrder}) {
        AssetAnimTrigger trigger;
        trigger.setAssetFileName("kept.xml");
        trigger.setAnimIdentifier("kept");
        EXPECT_FALSE(read(trigger, *bytes));
        EXPECT_EQ(trigger.getAssetFileName(), "kept.xml");
        EXPECT_EQ(trigger.getAnimIdentifier(), "kept");
    }
    AssetAnimTrigger fromSwapped;
    EXPECT_TRUE(read(fromSwapped, swapped)) << "a record of the other byte order is read as it declares";
}

// Takes down the signals that reach its input.
class SignalProbe : public AssetAnimTrigger {
public:
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override {
        (void)input;
        (void)value;
        (void)fromConnection;
        // Stored by value, because info is a reference and the tests read this list only after
        // fire() has returned.
        heard.push_back(info);
        return true;
    }
    std::vector<SourceNodeInfo> heard;
};

class AssetAnimTriggerTest : public ComponentFixture {
protected:
    // Calls the node's start directly, with a fresh info and no actuators, so no event module has
    // to run.
    void fire(AssetAnimTrigger& trigger) {
        SourceNodeInfo info;
        trigger.onStartFrameMove(info, {});
    }
    // The order is that of the components on the instance, and the tests index by it: the first
    // controller entry of a definition is element 0. The pointers do not keep the components
    // alive.
    std::vector<Anim*> anims(const ref_ptr<AssetInstance>& instance) {
        std::vector<Anim*> out;
        AnimationComponentCursor cursor(instance->getAllComponents());
        while (AssetComponent* c = cursor.nextAnimationComponent()) out.push_back(static_cast<Anim*>(c));
        return out;
    }
    // A door at the origin whose animation starts when triggered, and the trigger naming it by the default
    // identifier, fired once.
    ref_ptr<AssetInstance> fireDefaultDoorTrigger(AssetAnimTrigger& trigger) {
        define(kDoor, {{"AssetAnimController", {{"starting_method_", "1"}}}});
        ref_ptr<AssetInstance> door = place(kDoor, Point3D(0, 0, 0));
        trigger.setAssetFileName(kDoor);
        trigger.setAnimIdentifier("default");
        fire(trigger);
        return door;
    }
};

TEST_F(AssetAnimTriggerTest, FiringStartsTheNamedAnimationsInEveryScene) {
    // Two animations that differ in their identifier, on doors in two scenes: "open" has to run on
    // both doors and "close" on neither.
    define(kDoor, {{"AssetAnimController", {{"identifier_", "open"}, {"starting_method_", "1"}}},
                   {"AssetAnimController", {{"identifier_", "close"}, {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> first = place(kDoor, Point3D(0, 0, 0));
    AssetInstanceScene second("second_scene");
    ref_ptr<AssetInstance> other = place(kDoor, Point3D(50, 0, 0), &second);
    ASSERT_TRUE(first && other);

    AssetAnimTrigger trigger;
    trigger.setAssetFileName(kDoor);
    trigger.setAnimIdentifier("open");
    fire(trigger);
    for (const ref_ptr<AssetInstance>& instance : {first, other}) {
        EXPECT_EQ(anims(instance)[0]->getCurrentAnimState(), Anim::ANIM_PLAYING);
        EXPECT_EQ(anims(instance)[1]->getCurrentAnimState(), Anim::ANIM_IDLE);
    }
    // One "open" from each door. The started animations add up over the scenes, while the instance
    // list is filled anew for each scene and ends with the single door of the second.
    EXPECT_EQ(trigger.getStartedAnimations().size(), 2u);
    ASSERT_EQ(trigger.getInstanceList().size(), 1u);
    EXPECT_EQ(trigger.getInstanceList()[0].get(), other.get()) << "the list holds the last scene's instances";

    // Moves the clock off 0 so that the restart can be seen; the animation is still playing when
    // the trigger fires again.
    anims(first)[0]->setCurrentAnimTimeSec(3.0f);
    fire(trigger);
    EXPECT_EQ(anims(first)[0]->getCurrentAnimTimeSec(), 0.0f) << "a second firing restarts from time 0";

    SourceNodeInfo info;
    // Ending the event holds the started animations instead of stopping them, in both scenes.
    trigger.onEndFrameMove(info, {});
    EXPECT_FALSE(trigger.isActive());
    EXPECT_EQ(anims(first)[0]->getCurrentAnimState(), Anim::ANIM_HELD);
    EXPECT_EQ(anims(other)[0]->getCurrentAnimState(), Anim::ANIM_HELD);
}

TEST_F(AssetAnimTriggerTest, TheDefaultIdentifierFindsAnimationsThatNameNone) {
    AssetAnimTrigger trigger;
    ref_ptr<AssetInstance> door = fireDefaultDoorTrigger(trigger);
    EXPECT_EQ(anims(door)[0]->getCurrentAnimState(), Anim::ANIM_PLAYING);
    AssetAnimTrigger nothing;
    nothing.setAssetFileName("assets/none.xml");
    SignalProbe probe;
    // The connection is a local that joins two other locals. It is taken out of the trigger's
    // outputs at the end of the test, before any of the three is destroyed.
    EventNodeConnection connection(&nothing, &probe);
    ASSERT_TRUE(nothing.connectOutput(&connection));
    fire(nothing);
    EXPECT_TRUE(nothing.getStartedAnimations().empty());
    ASSERT_EQ(probe.heard.size(), 1u) << "the output fires even when nothing starts";
    // fire() passed an info that names no node, so the source seen here was filled in on the way
    // to the probe.
    EXPECT_EQ(probe.heard[0].source_node_, &nothing);
    EXPECT_TRUE(probe.heard[0].from_trigger_);
    EXPECT_EQ(probe.heard[0].source_kind_, SourceNodeInfo::KIND_DIRECT);
    nothing.disconnectOutput(&connection);
}

TEST_F(AssetAnimTriggerTest, AnEndAfterTheInstanceWasReleasedTouchesNothingFreed) {
    AssetAnimTrigger trigger;
    ref_ptr<AssetInstance> door = fireDefaultDoorTrigger(trigger);
    ASSERT_TRUE(assets_->getDefaultInstanceScene()->deleteAssetInstance(door));
    // Drops the test's own reference as well, so that the door is not kept alive from here while
    // the trigger ends.
    door = nullptr;
    SourceNodeInfo info;
    trigger.onEndFrameMove(info, {});
    // The trigger still lists the animation, which outlives its place on the door. Its link to the
    // instance is null by now, and the end must still be able to set the state.
    ASSERT_EQ(trigger.getStartedAnimations().size(), 1u);
    EXPECT_EQ(trigger.getStartedAnimations()[0]->getAssetInstance(), nullptr);
    EXPECT_EQ(trigger.getStartedAnimations()[0]->getCurrentAnimState(), Anim::ANIM_HELD);
}

TEST_F(AssetAnimTriggerTest, TheEventModuleMakesTriggersFromTheRegisteredPrototype) {
    ASSERT_TRUE(Korvane::installEventModule());
    EventModule* events = EventModule::getInstance();
    ASSERT_NE(events, nullptr);
    AbstractEventNode* node = events->createNode("AssetAnimTrigger");
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<AssetAnimTrigger*>(node), nullptr);
    delete node;
    // Counted after the first installation, so that a second one which registered the types again
    // would raise the number.
    const size_t types = events->getNodeTypeCount();
    EXPECT_TRUE(Korvane::installEventModule());
    EXPECT_EQ(events->getNodeTypeCount(), types) << "registered once";
}

class AssetNodeManagerTest : public ComponentFixture {
protected:
    // Reads a file below the pmedia folder unchanged. A file that cannot be opened gives an empty
    // vector, so a comparison fails instead of the test breaking off.
    std::vector<uint8_t> bytesOf(const std::string& relative) {
        std::ifstream in(folder_.root() / "pmedia" / relative, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(AssetNodeManagerTest, ABeginningSceneWritesTheDefinitionsInUse) {
    std::filesystem::create_directories(folder_.root() / "pmedia" / "NodeScenes");
    AssetNodeManager manager;
    manager.onSceneBegin("empty");
    // A scene without assets still gets its file: a header of version 0 and a count of 0.
    ByteWriter none;
    none.writeBufferValidate("NodeAssetBases", 0);
    none.writeInt(uint32_t{0});
    EXPECT_EQ(bytesOf("NodeScenes/empty.AssetBases"),
              std::vector<uint8_t>(none.getBuffer(), none.getBuffer() + none.getBufferSize()));

    writeMedia("assets/yard/barrel.xml", "<Entity></Entity>");
    AssetInstanceDesc desc;
    desc.guid_ = "barrel-1";
    ref_ptr<AssetInstance> made = manager.createNodeAssetInstance("assets/yard/barrel.xml", desc);
    ASSERT_TRUE(made) << "the definition is loaded on demand";
    // A missing file and a path that leads out of the media folder both give a null reference.
    // Neither may enter the list of definitions, as the count of 1 below shows.
    EXPECT_FALSE(manager.createNodeAssetInstance("assets/yard/none.xml", desc));
    EXPECT_FALSE(manager.createNodeAssetInstance("../outside.xml", desc));
    manager.onSceneBegin("yard");
    ByteWriter one;
    one.writeBufferValidate("NodeAssetBases", 0);
    one.writeInt(uint32_t{1});
    // The expected entry comes from the definition's own toBinary(), so this pins the header, the
    // count and what follows them, not the layout of an entry.
    made->getAssetBase()->getAssetDefinition()->toBinary(one);
    EXPECT_EQ(bytesOf("NodeScenes/yard.AssetBases"),
              std::vector<uint8_t>(one.getBuffer(), one.getBuffer() + one.getBufferSize()));
}

TEST_F(AssetNodeManagerTest, OnlyAPlainSceneNameNamesAFile) {
    // Separators, a drive or media prefix, a parent step and an empty name are all turned down,
    // and an empty path is the sign of it.
    for (const char* name : {"../escape", "a/b", "c:\\x", "", "..", "pmedia:/x"})
        EXPECT_EQ(AssetNodeManager::assetBasesPath(name), "") << name;
    EXPECT_EQ(AssetNodeManager::assetBasesPath("yard"), "pmedia:/NodeScenes/yard.AssetBases");
    AssetNodeManager manager;
    manager.onSceneBegin("../escape");
    // This is where "../escape" would end up if it were simply appended to the NodeScenes folder.
    EXPECT_FALSE(std::filesystem::exists(folder_.root() / "pmedia" / "escape.AssetBases"));
    EXPECT_GE(logged("is not a plain file name"), 1u);
}

}  // namespace
