/*
 * Checks the switches a sound tool sets on the visualization manager, the table that maps switch
 * names to ids, and what update() does to the render flag and the message list. Each test builds
 * its own manager, so no switch or message carries over. The editor flag is set through static
 * calls and outlives a manager, so AsEditor puts it back to false.
 */
#include "Audio/SoundEventVisManager.h"

#include <gtest/gtest.h>

#include "Audio/fmodex/FMODSoundTools.h"

namespace {
using sound::SoundEventVisManager;
using Option = SoundEventVisManager::SoundVisualizationOption;

// Runs as the editor for one scope, on every way out of it.
struct AsEditor {
    AsEditor() { sound::FMODSoundTools::setIsEditor(true); }
    ~AsEditor() { sound::FMODSoundTools::setIsEditor(false); }
};

TEST(SoundEventVisSwitches, NothingIsOnUntilAToolSwitchesIt) {
    SoundEventVisManager vis;
    // The range also takes in ids that have no name, such as 7, and those must read as off too.
    for (int value = 0; value <= 20; ++value) EXPECT_FALSE(vis.isVisualizationOptionSet(static_cast<Option>(value)));
    vis.getVisualizationOptions()[SoundEventVisManager::VIS_ASSET_ON_TOUCH] = true;
    EXPECT_TRUE(vis.isVisualizationOptionSet(SoundEventVisManager::VIS_ASSET_ON_TOUCH));
    EXPECT_FALSE(vis.isVisualizationOptionSet(SoundEventVisManager::VIS_PARTICLE_EVENT));
}

TEST(SoundEventVisSwitches, NamesMapBothWays) {
    SoundEventVisManager vis;
    EXPECT_EQ(vis.getVisualzationOptionIDFromName("VIS_BULLET_FLY_EVENT"), 0) << "nothing registered yet";
    vis.initVisualizationOptionsNamesAndIDs();
    EXPECT_EQ(vis.getVisualizationOptionsNamesAndIDs().size(), 19u);
    EXPECT_EQ(vis.getVisualzationOptionIDFromName("VIS_BULLET_FLY_EVENT"), 17);
    EXPECT_EQ(vis.getVisualzationOptionIDFromName("VIS_NOT_AN_OPTION"), 0);
    EXPECT_EQ(vis.getVisualizationOptionsNameFromID(static_cast<Option>(7)), "");
    EXPECT_EQ(vis.getVisualizationOptionsNameFromID(SoundEventVisManager::VIS_VEHICLE_DESTRUCTIBLE),
              "VIS_VEHICLE_DESTRUCTIBLE");
}

TEST(SoundEventVisSwitches, TheUpdateResetsTheRenderFlagAndEmptiesMessages) {
    SoundEventVisManager vis;
    vis.setRenderSelectedSoundEventName(false);
    vis.getInfoMessages().push_back({false, "unread"});
    vis.update();
    EXPECT_TRUE(vis.getRenderSelectedSoundEventName());
    EXPECT_TRUE(vis.getInfoMessages().empty()) << "outside the editor every frame";

    // From here the editor rule applies: with one message shown and one unread, both stay. Once
    // the second is marked as well, the next update empties the list.
    AsEditor editor;
    vis.getInfoMessages().push_back({true, "read"});
    vis.getInfoMessages().push_back({false, "unread"});
    vis.update();
    EXPECT_EQ(vis.getInfoMessages().size(), 2u) << "the editor keeps them until all are shown";
    vis.getInfoMessages()[1].shown = true;
    vis.update();
    EXPECT_TRUE(vis.getInfoMessages().empty());
}
}  // namespace
