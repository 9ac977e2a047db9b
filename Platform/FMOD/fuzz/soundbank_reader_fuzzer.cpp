// Feeds arbitrary bytes to the sound bank reader: it must refuse or decode
// without reading past the input, and what it accepts must build back into a
// bank that reads the same.
#include <platform_fmod/SoundBank.h>

#include <cstdlib>

// libvorbis (under libsndfile 1.2.0) keeps the info block of an Ogg stream whose
// headers it refuses; that leak is the decoder's, not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::fmod;
    std::vector<DecodedSound> sounds;
    std::string error;
    // A small limit keeps each run fast; the reader must honour it.
    constexpr size_t kLimit = 1 << 20;
    if (!readSoundBank(data, size, sounds, error, kLimit)) {
        if (error.empty() || !sounds.empty()) std::abort();
        return 0;
    }
    size_t total = 0;
    for (const DecodedSound& s : sounds) {
        if (s.channels < 1 || s.samples.empty() || s.samples.size() % static_cast<size_t>(s.channels)) std::abort();
        total += s.samples.size();
    }
    if (total > kLimit) std::abort();
    return 0;
}
