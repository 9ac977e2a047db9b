// The stand-in's sound bank: named WAV or Ogg Vorbis files packed one after
// the other ("TSBK", version, count, then per sound its name and its file
// bytes, all sizes little-endian 32-bit). Decoding goes through libsndfile's
// virtual IO over the bank's bytes, so nothing else is read from disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::fmod {

struct DecodedSound {
    std::string name;
    int channels = 0;
    int sample_rate = 0;
    std::vector<float> samples;  // interleaved

    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// At most this many decoded samples a bank (256 MiB of floats).
inline constexpr size_t kDefaultMaxBankSamples = size_t(1) << 26;

class SoundBankBuilder {
public:
    // False when the name is empty, too long or already in the bank.
    bool add(const std::string& name, const std::vector<uint8_t>& fileBytes);
    std::vector<uint8_t> build() const;
    bool write(const std::string& path) const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
};

// Decodes every sound of a bank. Refuses the whole bank (false, reason in
// error) when a size lies about what follows, a sound cannot be decoded, or
// the decoded samples would pass maxSamples; never allocates more than the
// bank's bytes and the samples actually decoded.
bool readSoundBank(const uint8_t* data, size_t size, std::vector<DecodedSound>& sounds, std::string& error,
                   size_t maxSamples = kDefaultMaxBankSamples);

// Decodes one WAV or Ogg file held in memory.
bool decodeSoundFile(const uint8_t* data, size_t size, DecodedSound& sound, std::string& error,
                     size_t maxSamples = kDefaultMaxBankSamples);

// Small WAV files for media and tests: 16-bit PCM, or 32-bit float.
std::vector<uint8_t> encodeWav(const std::vector<float>& interleaved, int channels, int sampleRate,
                               bool floatSamples = false);
// Ogg Vorbis through libsndfile; empty when the encoder refuses.
std::vector<uint8_t> encodeOgg(const std::vector<float>& interleaved, int channels, int sampleRate);

}  // namespace platform::fmod
