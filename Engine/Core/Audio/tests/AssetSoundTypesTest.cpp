/*
 * Checks the fixed tables behind the asset sound types: names to numbers, numbers back to names,
 * and the force a contact must exceed by default. Both tests use static calls, so they need no
 * sound library and no fixture.
 */
#include <gtest/gtest.h>

#include "Audio/AssetInstanceSoundManager.h"

namespace {
using sound::AssetInstanceSoundManager;

// Matching is exact: "on_touch" in lower case and the empty name both give NO_SOUND, the same
// answer as the real name "NO_SOUND".
TEST(AssetSoundTypesTest, NamesMapToTheirNumbersAndUnknownNamesToNoSound) {
    const struct {
        const char* name;
        AssetDefinitionSoundType type;
    } cases[] = {{"NO_SOUND", NO_SOUND},
                 {"ON_START_TOUCH", ON_START_TOUCH},
                 {"ON_TOUCH", ON_TOUCH},
                 {"ON_END_TOUCH", ON_END_TOUCH},
                 {"ON_BREAK_EVENT", ON_BREAK_EVENT},
                 {"ASSET_ATTACHED_SOUND", ASSET_ATTACHED_SOUND},
                 {"SOUND_MATERIAL_ID", SOUND_MATERIAL_ID},
                 {"SUB_SOUND_ELEMENT", SUB_SOUND_ELEMENT},
                 {"ON_ANIM_START_EVENT", NO_SOUND},
                 {"on_touch", NO_SOUND},
                 {"", NO_SOUND}};
    for (const auto& c : cases) EXPECT_EQ(AssetInstanceSoundManager::getADFSoundTypeByName(c.name), c.type) << c.name;
    // The first entry is the first by name, not by number, so callers that list the types get them
    // in alphabetical order.
    EXPECT_EQ(AssetInstanceSoundManager::getAssetDefinitionSoundTypes().begin()->first, "ASSET_ATTACHED_SOUND");
    // A number that has no name in the table is reported as NO_SOUND.
    EXPECT_EQ(AssetInstanceSoundManager::getADFSoundTypeNameByID(static_cast<AssetDefinitionSoundType>(5)), "NO_SOUND");
    EXPECT_EQ(AssetInstanceSoundManager::getADFSoundTypeNameByID(SUB_SOUND_ELEMENT), "SUB_SOUND_ELEMENT");
}

TEST(AssetSoundTypesTest, DefaultThresholdsBelongToTouchAndBreakTypes) {
    const struct {
        AssetDefinitionSoundType type;
        float threshold;
    } cases[] = {{ON_START_TOUCH, 4.0f}, {ON_TOUCH, 0.2f},         {SUB_SOUND_ELEMENT, 0.2f},
                 {ON_BREAK_EVENT, 4.0f}, {ON_END_TOUCH, 0.0f},     {ASSET_ATTACHED_SOUND, 0.0f},
                 {NO_SOUND, 0.0f},       {SOUND_MATERIAL_ID, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(c.type), c.threshold);
}
}  // namespace
