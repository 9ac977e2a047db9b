/*
 * Builds sound banks in memory from generated tones, then checks that they read back as the same
 * sounds and that damaged ones are refused whole. `twoSoundBank` supplies the intact bytes, each
 * `kBadBanks` entry spoils a fresh copy in one way, and the parameterised test feeds the result to
 * `readSoundBank`. The damage entries write at fixed byte offsets, so they depend on the first
 * sound that `twoSoundBank` adds.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FmodTestMedia.h"

namespace {
using namespace platform::fmod;

// The first sound must keep its one-letter name: the offsets 17 and 21 used in `kBadBanks` count
// on it.
std::vector<uint8_t> twoSoundBank() {
    SoundBankBuilder bank;
    EXPECT_TRUE(bank.add("a", encodeWav(fmodtest::sine(440.0f, 0.05f, 48000), 1, 48000)));
    EXPECT_TRUE(bank.add("stereo", encodeOgg(fmodtest::sine(220.0f, 0.1f, 44100), 2, 44100)));
    return bank.build();
}

TEST(SoundBank, WavAndOggComeBackAsTheSamples) {
    const std::vector<float> tone = fmodtest::sine(440.0f, 0.05f, 48000);
    SoundBankBuilder builder;
    ASSERT_TRUE(builder.add("pcm", encodeWav(tone, 1, 48000)));
    ASSERT_TRUE(builder.add("float", encodeWav(tone, 1, 48000, true)));
    ASSERT_TRUE(builder.add("ogg", encodeOgg(tone, 1, 48000)));
    // A repeated name and an empty name are both turned down, and the count of three further down
    // shows that neither left anything in the bank.
    EXPECT_FALSE(builder.add("ogg", {1, 2, 3}));
    EXPECT_FALSE(builder.add("", {1}));
    const std::vector<uint8_t> bytes = builder.build();
    std::vector<DecodedSound> sounds;
    std::string error;
    ASSERT_TRUE(readSoundBank(bytes.data(), bytes.size(), sounds, error)) << error;
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].name, "pcm");
    EXPECT_EQ(sounds[2].name, "ogg");
    for (const DecodedSound& s : sounds) {
        EXPECT_EQ(s.channels, 1);
        EXPECT_EQ(s.sample_rate, 48000);
        ASSERT_EQ(s.frames(), tone.size()) << s.name;
    }
    for (size_t i = 0; i < tone.size(); ++i) {
        // The default WAV form may lose a rounding step of about 0.00003; the float form below has
        // to match exactly.
        ASSERT_NEAR(sounds[0].samples[i], tone[i], 1.0 / 32000);
        ASSERT_EQ(sounds[1].samples[i], tone[i]);
    }
    // Ogg is lossy: the level survives, not each sample.
    double sum = 0.0;
    for (float v : sounds[2].samples) sum += static_cast<double>(v) * v;
    // A sine of amplitude 0.5 has a root mean square of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(sounds[2].samples.size())), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(SoundBank, BuildingIsTheSameBytesEveryTime) { EXPECT_EQ(twoSoundBank(), twoSoundBank()); }

struct BadBank {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
};

// Writes the lowest byte first, so 9 becomes 09 00 00 00.
void setU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets used here: version at 4, count at 8, first name length at 12, the name "a" at 16, its
// data size at 17 and its data from 21.
const BadBank kBadBanks[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    {"unknown version", [](std::vector<uint8_t>& b) { setU32(b, 4, 9); }},
    {"count that lies", [](std::vector<uint8_t>& b) { setU32(b, 8, 0xFFFFFFFFu); }},
    {"count one too many", [](std::vector<uint8_t>& b) { setU32(b, 8, 3); }},
    {"name length that lies", [](std::vector<uint8_t>& b) { setU32(b, 12, 0x7FFFFFFFu); }},
    {"data size that lies", [](std::vector<uint8_t>& b) { setU32(b, 17, 0x7FFFFFFFu); }},
    {"cut in the second sound", [](std::vector<uint8_t>& b) { b.resize(b.size() > 100 ? b.size() - 100 : 0); }},
    {"bytes after the end", [](std::vector<uint8_t>& b) { b.push_back(0); }},
    {"undecodable sound", [](std::vector<uint8_t>& b) { std::memset(b.data() + 21, 0x55, 16); }},
    {"same name twice",
     [](std::vector<uint8_t>& b) {
         SoundBankBuilder twice;
         twice.add("a", encodeWav(fmodtest::sine(440.0f, 0.01f, 8000), 1, 8000));
         std::vector<uint8_t> one = twice.build();
         b = one;
         setU32(b, 8, 2);
         // Skips the 12 header bytes, so only the sound's own record is appended to match the
         // raised count.
         b.insert(b.end(), one.begin() + 12, one.end());
     }},
};

class SoundBankRefuses : public ::testing::TestWithParam<BadBank> {};

TEST_P(SoundBankRefuses, TheWholeBankWithAReason) {
    std::vector<uint8_t> bytes = twoSoundBank();
    GetParam().damage(bytes);
    // Starts with one element, so the emptiness check proves that a refusal clears the caller's
    // list.
    std::vector<DecodedSound> sounds{DecodedSound{}};
    std::string error;
    EXPECT_FALSE(readSoundBank(bytes.data(), bytes.size(), sounds, error));
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Damage, SoundBankRefuses, ::testing::ValuesIn(kBadBanks), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name) {
        // Test names may hold only letters, digits and underscores: "wrong magic" becomes
        // "wrong_magic".
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

TEST(SoundBank, DecodedSamplesStayUnderTheLimit) {
    const std::vector<uint8_t> bytes = twoSoundBank();
    std::vector<DecodedSound> sounds;
    std::string error;
    EXPECT_FALSE(readSoundBank(bytes.data(), bytes.size(), sounds, error, 1000));
    EXPECT_NE(error.find("more samples"), std::string::npos) << error;
    // The same bytes pass under a limit of 1048576, so the refusal above came from the limit
    // alone.
    EXPECT_TRUE(readSoundBank(bytes.data(), bytes.size(), sounds, error, 1u << 20));
}
}  // namespace
