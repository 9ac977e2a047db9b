/*
 * Checks how settings files turn into values of the sound tools, and how saved, shipped and add-on
 * files are layered. A file changes just the keys it contains, and a value that isn't acceptable
 * leaves the earlier one in place. Later files therefore win key by key, which makes the order of
 * loading part of the result.
 */
#include "FileIO/Settings.h"
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;

TEST_F(SoundToolsTest, AbsentKeysKeepTheirDefaults) {
    // A channel count of 0 is treated like an absent key, so the default of 60 stays.
    folder_.write("media/sound/fmod.settings", "max_channels = 0\n");
    tools().loadFMODSettingsFromFile("");
    EXPECT_EQ(tools().getMaxChannels(), 60);
    EXPECT_TRUE(tools().getSoundEnabled());
    EXPECT_TRUE(tools().getMusicEnabled());
    EXPECT_TRUE(tools().getUseCamDopplerEffect());
    EXPECT_EQ(tools().getMasterVolume(), 10);
    EXPECT_EQ(tools().getDefaultXBOX360ExtraDriverData().thread_file, 5);
    // The default is 50 * 1024 * 1024 bytes.
    EXPECT_EQ(tools().getAudioMemSize(), 52428800);
}

TEST_F(SoundToolsTest, PresentKeysAreTakenAndZeroSizesAreNot) {
    folder_.write("media/sound/fmod.settings",
                  "pc_audio_mem_size = 20971520\nmax_software_channels = 0\nsound = false\nmaster_volume = 7\n"
                  "invert_cam_forward_vector = 1\ninvert_cam_upward_vector = 9\naverage_fps = 30\n"
                  "dopplerscale = 0.5\nthread_mixer = 2\n");
    tools().loadFMODSettingsFromFile("");
    EXPECT_EQ(tools().getAudioMemSize(), 20971520);
    EXPECT_EQ(tools().getMaxSoftwareChannels(), 32);
    EXPECT_FALSE(tools().getSoundEnabled());
    EXPECT_EQ(tools().getMasterVolume(), 7);
    EXPECT_EQ(tools().getInvertCamForwardVector(), 1);
    // The 9 is refused and the default -1 remains.
    EXPECT_EQ(tools().getInvertCamUpwardVector(), -1) << "only -1 and 1 are signs";
    EXPECT_FLOAT_EQ(tools().getAverageFPS(), 30.0f);
    EXPECT_FLOAT_EQ(tools().getDefaultDopplerScale(), 0.5f);
    EXPECT_EQ(tools().getDefaultXBOX360ExtraDriverData().thread_mixer, 2);
}

TEST_F(SoundToolsTest, SavingAndLoadingKeepEveryValue) {
    tools().setMaxChannels(24);
    tools().setCacheEventGroups(true);
    tools().setUseAnnouncerDecodeBuffer(true);
    tools().setMusicEnabled(false);
    tools().setDefaultRollOffScale(2.5f);
    tools().setInvertCamDopplerVector(false);
    // The getter returns a reference, and the volume is set through it.
    tools().getMasterVolume() = 3;
    ASSERT_TRUE(tools().saveFMODSettingsToFile(""));
    EXPECT_TRUE(folder_.exists("userdata/sound/fmod.settings")) << "a run writes under user data";
    EXPECT_FALSE(folder_.exists("media/sound/fmod.settings"));
    // A new instance starts from the defaults, so the values checked below must have come from the
    // file.
    sound::FMODSoundTools::deleteInstance();
    sound::FMODSoundTools::createInstance();
    tools().loadFMODSettingsFromFile(sound::FMODSoundTools::userSettingsPath());
    EXPECT_EQ(tools().getMaxChannels(), 24);
    EXPECT_TRUE(tools().getCacheEventGroups());
    EXPECT_TRUE(tools().getUseAnnouncerDecodeBuffer());
    EXPECT_FALSE(tools().getMusicEnabled());
    EXPECT_FLOAT_EQ(tools().getDefaultRollOffScale(), 2.5f);
    // The setter takes a bool but a sign is stored: false, not inverted, becomes 1.
    EXPECT_EQ(tools().getInvertCamDopplerVector(), 1);
    EXPECT_EQ(tools().getMasterVolume(), 3);
}

TEST_F(SoundToolsTest, StartUpReadsTheSavedSettingsAfterTheShippedOnes) {
    folder_.write("media/sound/fmod.settings", "max_channels = 20\nmax_software_channels = 16\n");
    folder_.write("userdata/sound/fmod.settings", "max_channels = 40\n");
    ASSERT_TRUE(tools().init(false));
    // Both files set this key and the user's 40 replaces the shipped 20, while the 16 below
    // survives because the user's file doesn't mention it.
    EXPECT_EQ(tools().getMaxChannels(), 40);
    EXPECT_EQ(tools().getMaxSoftwareChannels(), 16);
}

TEST_F(SoundToolsTest, AddOnSettingsApplyInNameOrder) {
    EXPECT_FALSE(tools().addDLCFMODSettings());
    // Written before a_pack1 so that the order of creation differs from the order of names. By
    // name, a_pack1 sets 11 and b_pack2 then sets 22; the 8 from a_pack1 stays.
    folder_.write("media/sound_dlc/b_pack2.fmodsettings", "max_channels = 22\n");
    folder_.write("media/sound_dlc/a_pack1.fmodsettings", "max_channels = 11\nmax_software_channels = 8\n");
    // The extension doesn't match, so the 99 must not show up.
    folder_.write("media/sound_dlc/c.txt", "max_channels = 99\n");
    EXPECT_TRUE(tools().addDLCFMODSettings());
    EXPECT_EQ(tools().getMaxChannels(), 22);
    EXPECT_EQ(tools().getMaxSoftwareChannels(), 8);
}

TEST_F(SoundToolsTest, AMissingSettingsFileChangesNothing) {
    tools().loadFMODSettingsFromFile("");
    EXPECT_EQ(tools().getMaxChannels(), 60);
    EXPECT_TRUE(log_.has({"fmod.settings", "missing or damaged"}));
}
}  // namespace
