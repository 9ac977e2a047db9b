// Makes the game's sound banks: the game bank from sounds computed here (engine loops at known fundamentals,
// impacts, a gunshot and the weapons' shots, motor loop and explosion, beeps, the menu's tones and the splash
// chord, the cars' body and the turret seat's sounds); the music bank, three arpeggio tracks on known roots; the
// announcer bank, its lines spoken, named so the announcer's naming tables find them; the race bank, the
// countdown, pick-up and power-up sounds and the race's spoken voice-overs and the players' spoken calls; and the
// yard's event bank, the gate's chime and the surf by the sea. The spoken lines come from the voice line folder
// make_voice_lines.py writes. The same bytes come out of every run (a fixed noise sequence, 16-bit WAV).
//   SoundMediaGenerator <bank file> <music bank file> <announcer bank file> <race bank file>
//                       <yard event bank file> <voice line folder>
#include <platform_fmod/SoundBank.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
constexpr int kRate = 48000;
constexpr double kTwoPi = 6.283185307179586;

// A fixed linear congruential sequence in [-1, 1].
struct Noise {
    uint32_t state = 12345u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

std::vector<float> sine(double hz, double seconds, float amplitude) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * static_cast<float>(std::sin(kTwoPi * hz * i / kRate));
    return s;
}

// Whole cycles of every harmonic in one second, so the loop joins without a click.
std::vector<float> engine(double fundamental) {
    std::vector<float> s(kRate);
    const float weights[] = {0.5f, 0.25f, 0.15f, 0.08f};
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (int h = 0; h < 4; ++h) v += weights[h] * std::sin(kTwoPi * fundamental * (h + 1) * i / kRate);
        s[i] = static_cast<float>(0.8 * v);
    }
    return s;
}

std::vector<float> decayingNoise(double seconds, double decayPerSecond, double thumpHz, float amplitude) {
    Noise noise;
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::exp(-decayPerSecond * t);
        const double thump = thumpHz > 0.0 ? std::sin(kTwoPi * thumpHz * t) : 0.0;
        s[i] = static_cast<float>(amplitude * envelope * (0.6 * noise.next() + 0.4 * thump));
    }
    return s;
}

std::vector<float> fadeEnds(std::vector<float> s, size_t frames) {
    for (size_t i = 0; i < frames && i < s.size(); ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(frames);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
    return s;
}

// One second of the fixed noise, faded at both ends only where it would click: loops join within a sample.
std::vector<float> noiseLoop(float amplitude) {
    Noise noise;
    std::vector<float> s(kRate);
    for (float& v : s) v = amplitude * noise.next();
    return fadeEnds(s, kRate / 200);
}

// Noise through a two-pole low-pass (two one-pole stages at cutoffHz) and a one-pole high-pass at lowHz, one
// second of it looping without a seam: the filters run on past the second and the run-on is blended into the
// start, so the last sample leads into the first as the filtered noise itself would.
std::vector<float> shapedNoiseLoop(double lowHz, double cutoffHz, float amplitude) {
    Noise noise;
    const size_t blend = kRate / 20;
    std::vector<float> s(kRate + blend);
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / kRate);
    const double h = std::exp(-kTwoPi * lowHz / kRate);
    double y1 = 0.0, y2 = 0.0, lastIn = 0.0, high = 0.0;
    // Settled first, so the loop does not start from silence.
    for (int i = 0; i < kRate / 10; ++i) {
        const double x = noise.next();
        high = h * (high + x - lastIn);
        lastIn = x;
        y1 += a * (high - y1);
        y2 += a * (y1 - y2);
    }
    double peak = 0.0;
    for (float& v : s) {
        const double x = noise.next();
        high = h * (high + x - lastIn);
        lastIn = x;
        y1 += a * (high - y1);
        y2 += a * (y1 - y2);
        v = static_cast<float>(y2);
        peak = std::max(peak, std::fabs(y2));
    }
    for (size_t i = 0; i < blend; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(blend);
        s[i] = s[i] * t + s[kRate + i] * (1.0f - t);
    }
    s.resize(kRate);
    for (float& v : s) v = static_cast<float>(amplitude * v / peak);
    return s;
}

// Grit: sparse short clicks of the fixed noise, a few hundred a second, each dying in a millisecond.
std::vector<float> gritLoop(int perSecond, float amplitude) {
    Noise noise;
    std::vector<float> s(kRate, 0.0f);
    const size_t period = static_cast<size_t>(kRate / perSecond);
    for (size_t start = 0; start + 96 < s.size(); start += period) {
        const size_t at = start + static_cast<size_t>((noise.next() + 1.0f) * 0.5f * static_cast<float>(period / 2));
        const float level = amplitude * (0.4f + 0.6f * std::fabs(noise.next()));
        for (size_t k = 0; k < 96 && at + k < s.size(); ++k)
            s[at + k] += level * noise.next() * static_cast<float>(std::exp(-static_cast<double>(k) / 12.0));
    }
    return s;
}

// The first seconds of a sound under a quick rise and an exponential fall.
std::vector<float> swish(std::vector<float> s, double seconds, double decayPerSecond) {
    s.resize(static_cast<size_t>(seconds * kRate));
    const size_t rise = kRate / 100;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double up = i < rise ? static_cast<double>(i) / static_cast<double>(rise) : 1.0;
        s[i] = static_cast<float>(s[i] * up * std::exp(-decayPerSecond * t));
    }
    return fadeEnds(s, kRate / 1000);
}

std::vector<float> sum(std::vector<float> a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
    return a;
}

std::vector<float> mix(std::vector<float> a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = 0.7f * (a[i] + b[i]);
    return a;
}

// A one-second loop of short beeps, so many a second.
std::vector<float> pulses(double hz, int perSecond) {
    std::vector<float> s(kRate, 0.0f);
    const size_t period = static_cast<size_t>(kRate / perSecond);
    const std::vector<float> beep = fadeEnds(sine(hz, 0.08, 0.5f), kRate / 1000);
    for (size_t start = 0; start + beep.size() <= s.size(); start += period)
        for (size_t i = 0; i < beep.size(); ++i) s[start + i] = beep[i];
    return s;
}

std::vector<float> chord() {
    std::vector<float> s(kRate * 3 / 2, 0.0f);
    for (double hz : {220.0, 277.18, 329.63}) {
        const std::vector<float> note = sine(hz, 1.5, 0.25f);
        for (size_t i = 0; i < s.size(); ++i) s[i] += note[i];
    }
    return fadeEnds(s, kRate / 100);
}
// A major arpeggio on a root, one note a beat, each note faded so the notes do not click.
std::vector<float> arpeggio(double root, int beatsPerMinute, int beats) {
    const size_t beat = static_cast<size_t>(kRate * 60 / beatsPerMinute);
    const double steps[] = {1.0, 1.259921, 1.498307, 2.0};  // root, major third, fifth, octave
    std::vector<float> s;
    for (int b = 0; b < beats; ++b) {
        const std::vector<float> note =
            fadeEnds(sine(root * steps[b % 4], static_cast<double>(beat) / kRate, 0.4f), kRate / 200);
        s.insert(s.end(), note.begin(), note.end());
    }
    return s;
}

// A rising sweep: the pick-up's chirp.
std::vector<float> chirp(double fromHz, double toHz, double seconds, float amplitude) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(s.size());
        phase += kTwoPi * (fromHz + (toHz - fromHz) * t) / kRate;
        s[i] = amplitude * static_cast<float>(std::sin(phase));
    }
    return fadeEnds(s, kRate / 500);
}

// The menu's own: struck notes one after another, each rising over a few milliseconds and released to silence
// so none clicks at its start or end, under the music's level (peak amplitude at most 0.3).
std::vector<float> menuNotes(std::initializer_list<double> notesHz, double noteSeconds, double decayPerSecond,
                             float amplitude) {
    std::vector<float> s;
    const size_t rise = kRate * 3 / 1000, release = kRate * 8 / 1000;
    for (double hz : notesHz) {
        std::vector<float> note = sine(hz, noteSeconds, 1.0f);
        const std::vector<float> overtone = sine(hz * 2.0, noteSeconds, 0.25f);
        for (size_t i = 0; i < note.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double envelope = std::exp(-decayPerSecond * t);
            if (i < rise) envelope *= 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * static_cast<double>(i) / rise);
            const size_t left = note.size() - 1 - i;
            if (left < release) envelope *= 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * static_cast<double>(left) / release);
            note[i] = static_cast<float>(amplitude * envelope * (note[i] + overtone[i]) / 1.25);
        }
        s.insert(s.end(), note.begin(), note.end());
    }
    return s;
}

// A ricochet's whine: a falling sweep with a short rattle of noise at its head, faded out to silence.
std::vector<float> ricochet() {
    std::vector<float> whine = chirp(3200.0, 1400.0, 0.32, 0.3f);
    const std::vector<float> rattle = decayingNoise(0.32, 40.0, 0.0, 0.3f);
    for (size_t i = 0; i < whine.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        whine[i] = static_cast<float>(whine[i] * std::exp(-6.0 * t) + rattle[i]);
    }
    return fadeEnds(whine, kRate / 100);
}

// A death stinger: a short low minor chord struck and dying away, faded to silence at both ends.
std::vector<float> deathStinger() {
    std::vector<float> s(kRate * 7 / 10, 0.0f);
    for (double hz : {110.0, 130.81, 164.81}) {
        const std::vector<float> note = sine(hz, 0.7, 0.18f);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += static_cast<float>(note[i] * std::exp(-4.0 * static_cast<double>(i) / kRate));
    }
    return fadeEnds(s, kRate / 100);
}

// A spoken line the voice generator (make_voice_lines.py) wrote as <folder>/<name>.wav, checked to be the mono
// 48 kHz sound the banks carry before it goes in.
bool addVoiceLine(platform::fmod::SoundBankBuilder& bank, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name + ".wav";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot read the voice line %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    platform::fmod::DecodedSound sound;
    std::string error;
    if (failed || !platform::fmod::decodeSoundFile(bytes.data(), bytes.size(), sound, error)) {
        std::fprintf(stderr, "SoundMediaGenerator: %s is no sound: %s\n", path.c_str(),
                     failed ? "read error" : error.c_str());
        return false;
    }
    if (sound.channels != 1 || sound.sample_rate != kRate || sound.frames() == 0) {
        std::fprintf(stderr,
                     "SoundMediaGenerator: %s is %d channel(s) at %d Hz, %zu frames; a voice line is mono at %d Hz\n",
                     path.c_str(), sound.channels, sound.sample_rate, sound.frames(), kRate);
        return false;
    }
    if (!bank.add(name, bytes)) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot add %s\n", name);
        return false;
    }
    return true;
}

// The announcer's lines, spoken, under the names its naming tables find.
bool writeAnnouncerBank(const char* path, const std::string& voices) {
    platform::fmod::SoundBankBuilder bank;
    for (const char* name :
         {"Race_1st", "Race_2nd", "Race_3rd", "Race_Final_Lap", "post_race_1st", "post_race_2nd", "post_race_4th"})
        if (!addVoiceLine(bank, voices, name)) return false;
    if (!bank.write(path)) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot write %s\n", path);
        return false;
    }
    return true;
}

// The power-ups' own, in the race bank: the pick, a bright two-note rise, and the respawn, a soft falling shimmer.
bool addPowerupSounds(platform::fmod::SoundBankBuilder& bank) {
    std::vector<float> pick = chirp(1000.0, 2000.0, 0.1, 0.5f);
    const std::vector<float> second = chirp(1500.0, 3000.0, 0.12, 0.45f);
    pick.insert(pick.end(), second.begin(), second.end());
    std::vector<float> respawn = chirp(2400.0, 1200.0, 0.35, 0.35f);
    for (size_t i = 0; i < respawn.size(); ++i)
        respawn[i] *= static_cast<float>(std::exp(-6.0 * static_cast<double>(i) / kRate));
    return bank.add("powerup_pick", platform::fmod::encodeWav(pick, 1, kRate)) &&
           bank.add("powerup_respawn", platform::fmod::encodeWav(respawn, 1, kRate));
}

bool writeRaceBank(const char* path, const std::string& voices) {
    platform::fmod::SoundBankBuilder bank;
    const bool added =
        bank.add("countdown_beep",
                 platform::fmod::encodeWav(fadeEnds(sine(660.0, 0.3, 0.5f), kRate / 1000), 1, kRate)) &&
        bank.add("countdown_go", platform::fmod::encodeWav(fadeEnds(sine(880.0, 0.6, 0.5f), kRate / 1000), 1, kRate)) &&
        bank.add("pickup", platform::fmod::encodeWav(chirp(800.0, 1600.0, 0.15, 0.5f), 1, kRate));
    // The race's own voice-overs, spoken: the last lap, the places at the finish and the countdown.
    bool spoken = true;
    for (const char* name :
         {"vo_last_lap", "vo_place_1", "vo_place_2", "vo_place_3", "vo_place_4", "vo_place_5", "vo_place_6",
          "vo_place_7", "vo_place_8", "vo_count_3", "vo_count_2", "vo_count_1", "vo_count_go"})
        spoken = spoken && addVoiceLine(bank, voices, name);
    // The players' calls: the turret's weapons, a wreck, a shortcut, a call for help, a windshield hit, a "yes".
    for (const char* name : {"vo_turret_upgraded", "vo_turret_downgraded", "vo_wrecked", "vo_shortcut_open",
                             "vo_driver_needs_help", "vo_windshield_hit_vehicle", "vo_windshield_hit", "vo_tc_positive",
                             "vo_tc_negative", "vo_tc_vehicle_needs_help", "vo_tc_vehicle_wants_shortcut_open",
                             "vo_tc_turret_take_shortcut", "vo_tc_turret_needs_more_weapons"})
        spoken = spoken && addVoiceLine(bank, voices, name);
    if (!added || !spoken || !addPowerupSounds(bank) || !bank.write(path)) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot write %s\n", path);
        return false;
    }
    return true;
}

// A struck tone that dies away 60 dB in under a fifth of a second: short enough that a room's tail after it
// is heard apart from the tone itself.
std::vector<float> chime(double hz) {
    std::vector<float> s = sine(hz, 0.4, 0.8f);
    for (size_t i = 0; i < s.size(); ++i) s[i] *= static_cast<float>(std::exp(-40.0 * static_cast<double>(i) / kRate));
    return fadeEnds(s, kRate / 1000);
}

// The sound nodes of the yard's event scene: the start gate's chime and the surf along the shore.
bool writeYardEventBank(const char* path) {
    platform::fmod::SoundBankBuilder bank;
    if (!bank.add("gate_chime", platform::fmod::encodeWav(chime(2500.0), 1, kRate)) ||
        !bank.add("surf", platform::fmod::encodeWav(noiseLoop(0.3f), 1, kRate)) || !bank.write(path)) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot write %s\n", path);
        return false;
    }
    return true;
}

// The cars' body sounds and the turret seat's: contact knocks of their own weights, a crash and the wreck's
// tumble, one impact per contact material, the rolling and scraping loops, sparks under fire, the plasma
// shield's hum, and the seat's hover and rail loops, weapon switches and lock tones.
bool addBodyAndTurretSounds(platform::fmod::SoundBankBuilder& bank) {
    const struct {
        const char* name;
        std::vector<float> samples;
    } sounds[] = {
        {"contact_front", decayingNoise(0.35, 14.0, 80.0, 0.9f)},
        {"contact_side", decayingNoise(0.35, 16.0, 120.0, 0.8f)},
        {"contact_rear", decayingNoise(0.35, 14.0, 65.0, 0.9f)},
        {"contact_chassis", decayingNoise(0.35, 15.0, 95.0, 0.85f)},
        {"contact_roof", decayingNoise(0.45, 11.0, 140.0, 0.8f)},
        {"contact_car", decayingNoise(0.4, 11.0, 70.0, 0.95f)},
        {"contact_ground", decayingNoise(0.5, 9.0, 40.0, 0.95f)},
        {"crash", decayingNoise(1.4, 3.5, 35.0, 1.0f)},
        {"impact_sand", decayingNoise(0.3, 18.0, 30.0, 0.7f)},
        {"impact_asphalt", decayingNoise(0.3, 16.0, 60.0, 0.85f)},
        {"impact_metal", fadeEnds(mix(chime(740.0), decayingNoise(0.4, 12.0, 0.0, 0.5f)), kRate / 1000)},
        {"impact_wood", decayingNoise(0.3, 20.0, 180.0, 0.8f)},
        {"impact_default", decayingNoise(0.3, 15.0, 90.0, 0.8f)},
        // Rolling, by surface: tyres on the road are a low roar over the hum of the wheels, on sand a brighter
        // hiss with the grit of the grains in it; neither reaches far above a few kHz.
        {"rolling_loop", mix(noiseLoop(0.25f), engine(40.0))},
        {"rolling_road_loop", mix(shapedNoiseLoop(60.0, 700.0, 0.3f), engine(40.0))},
        {"rolling_sand_loop", sum(mix(shapedNoiseLoop(200.0, 2500.0, 0.25f), engine(40.0)), gritLoop(300, 0.12f))},
        {"rolling_enter", decayingNoise(0.2, 20.0, 50.0, 0.6f)},
        // A wheel rolling off a surface: a short low swish.
        {"rolling_leave", swish(shapedNoiseLoop(80.0, 900.0, 0.5f), 0.3, 14.0)},
        {"sparks_loop", mix(noiseLoop(0.3f), pulses(3000.0, 12))},
        {"plasma_shield_loop", engine(220.0)},
        {"scrape_loop", mix(noiseLoop(0.4f), engine(27.5))},
        {"seat_hover_loop", engine(66.0)},
        {"seat_rail_loop", engine(82.5)},
        {"switch_gatling", chirp(400.0, 800.0, 0.3, 0.6f)},
        {"switch_rocket", chirp(300.0, 600.0, 0.4, 0.6f)},
        {"switch_sniper", chirp(600.0, 1200.0, 0.3, 0.6f)},
        {"seat_homing", pulses(990.0, 3)},
        {"seat_lock", pulses(1480.0, 6)},
    };
    for (const auto& sound : sounds) {
        if (!bank.add(sound.name, platform::fmod::encodeWav(sound.samples, 1, kRate))) {
            std::fprintf(stderr, "SoundMediaGenerator: cannot add %s\n", sound.name);
            return false;
        }
    }
    return true;
}

bool writeMusicBank(const char* path) {
    platform::fmod::SoundBankBuilder bank;
    const struct {
        const char* name;
        double root;
        int bpm;
    } tracks[] = {{"intro_a", 220.0, 120}, {"race_b", 261.63, 140}, {"race_c", 329.63, 160}};
    for (const auto& track : tracks) {
        if (!bank.add(track.name, platform::fmod::encodeWav(arpeggio(track.root, track.bpm, 16), 1, kRate))) {
            std::fprintf(stderr, "SoundMediaGenerator: cannot add %s\n", track.name);
            return false;
        }
    }
    if (!bank.write(path)) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot write %s\n", path);
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: SoundMediaGenerator <bank file> <music bank file> <announcer bank file> <race bank file> "
                     "<yard event bank file> <voice line folder>\n");
        return 2;
    }
    using platform::fmod::encodeWav;
    platform::fmod::SoundBankBuilder bank;
    const struct {
        const char* name;
        std::vector<float> samples;
    } sounds[] = {
        {"splash", chord()},
        {"beep", fadeEnds(sine(1000.0, 0.1, 0.5f), kRate / 1000)},
        {"tone440", sine(440.0, 1.0, 0.5f)},
        {"engine_55", engine(55.0)},
        {"engine_110", engine(110.0)},
        {"gunshot", decayingNoise(0.25, 30.0, 0.0, 0.9f)},
        {"impact", decayingNoise(0.4, 12.0, 60.0, 0.9f)},
        // The weapons' own: a short rattle shot, a sharp long crack, a launch thump, the
        // rocket's seamless motor loop and a long low explosion.
        {"gatling_fire", decayingNoise(0.08, 60.0, 0.0, 0.8f)},
        {"sniper_fire", decayingNoise(0.5, 10.0, 90.0, 0.9f)},
        {"rocket_fire", decayingNoise(0.6, 6.0, 45.0, 0.8f)},
        {"rocket_fly", engine(150.0)},
        {"explosion", decayingNoise(1.2, 4.0, 40.0, 1.0f)},
        // The cars' own: a boost roar over the engine, two hops (a light whoosh, a heavy ram), the dampers'
        // rumble, the shield's and the healing's hums, a landing thump, the lock and homing warnings and the
        // gear change's click.
        {"boost", mix(engine(165.0), noiseLoop(0.3f))},
        {"hop", chirp(300.0, 900.0, 0.35, 0.6f)},
        {"ram_hop", decayingNoise(0.5, 8.0, 70.0, 0.9f)},
        {"damper", mix(engine(33.0), noiseLoop(0.15f))},
        {"shield_loop", engine(330.0)},
        {"healing_loop", engine(495.0)},
        {"landing", decayingNoise(0.6, 7.0, 50.0, 1.0f)},
        {"lock_tone", pulses(1320.0, 4)},
        {"homing", pulses(880.0, 2)},
        {"gear_shift", decayingNoise(0.12, 40.0, 120.0, 0.6f)},
        // The menu's: a short tick for a button, a bright two-note rise for a purchase, a rising three-note
        // chord for ready and its fall for unready, and a single bell for the pause menu's accept.
        {"ui_button", menuNotes({1760.0}, 0.05, 50.0, 0.2f)},
        {"ui_buy", menuNotes({1046.5, 1568.0}, 0.08, 20.0, 0.25f)},
        {"ui_ready", menuNotes({659.26, 830.61, 987.77}, 0.09, 12.0, 0.25f)},
        {"ui_unready", menuNotes({830.61, 554.37}, 0.1, 12.0, 0.25f)},
        {"ui_accept", menuNotes({1318.5}, 0.16, 18.0, 0.22f)},
        // The turret's map and team calls: a rising pair opens the map and its fall closes it, a tick moves
        // the selection, a note shows and a rising pair sends a call, a three-note knock announces one coming in;
        // a seat switch, an occupied seat's low double note and a take-over's rise.
        {"ui_open_map", menuNotes({587.33, 880.0}, 0.06, 20.0, 0.2f)},
        {"ui_close_map", menuNotes({880.0, 587.33}, 0.06, 20.0, 0.2f)},
        {"ui_tc_select", menuNotes({2093.0}, 0.045, 50.0, 0.15f)},
        {"ui_tc_show", menuNotes({1174.7}, 0.07, 25.0, 0.2f)},
        {"ui_tc_send", menuNotes({1396.9, 1864.7}, 0.07, 20.0, 0.22f)},
        {"ui_tc_incoming", menuNotes({1567.98, 1567.98, 2349.3}, 0.07, 20.0, 0.22f)},
        {"ui_switch_turret", menuNotes({740.0, 987.77}, 0.05, 25.0, 0.2f)},
        {"ui_turret_occupied", menuNotes({311.13, 311.13}, 0.08, 15.0, 0.25f)},
        {"ui_turret_take_over", menuNotes({523.25, 783.99, 1046.5}, 0.06, 18.0, 0.22f)},
        // The game's: a ricochet, the stinger under a wreck and the countdown's beep.
        {"ricochet", ricochet()},
        {"death_stinger", deathStinger()},
        {"count_down", menuNotes({880.0}, 0.15, 8.0, 0.3f)},
        // Dirt thrown on the camera: a soft, quickly dying patter of noise.
        {"dirt_hits_camera", fadeEnds(decayingNoise(0.2, 25.0, 0.0, 0.25f), kRate / 200)},
    };
    for (const auto& sound : sounds) {
        if (!bank.add(sound.name, encodeWav(sound.samples, 1, kRate))) {
            std::fprintf(stderr, "SoundMediaGenerator: cannot add %s\n", sound.name);
            return 1;
        }
    }
    if (!addBodyAndTurretSounds(bank)) return 1;
    if (!bank.write(argv[1])) {
        std::fprintf(stderr, "SoundMediaGenerator: cannot write %s\n", argv[1]);
        return 1;
    }
    return writeYardEventBank(argv[5]) && writeMusicBank(argv[2]) && writeAnnouncerBank(argv[3], argv[6]) &&
                   writeRaceBank(argv[4], argv[6])
               ? 0
               : 1;
}
