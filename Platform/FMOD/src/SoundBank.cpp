/*
 * Packs named WAV or Ogg files into one sound bank and unpacks such a bank into float samples. A
 * bank is a four-byte tag, a version and a count, then for each sound its name and its file bytes,
 * each preceded by a 32-bit length. SoundBankBuilder writes this layout and readSoundBank checks
 * it step by step, passing each embedded file to decodeSoundFile. Decoding and the encode
 * functions both run libsndfile on memory through one set of callbacks, so no temporary files are
 * needed.
 */
#include "platform_fmod/SoundBank.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform::fmod {
namespace {
constexpr char kMagic[4] = {'T', 'S', 'B', 'K'};
constexpr uint32_t kSoundBankVersion = 1;
// Applied by the builder as well as the reader, so a name that add() accepts can be read back.
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr sf_count_t kReadFrames = 4096;

// Least significant byte first whatever the machine: 258 is stored as 2, 1, 0, 0.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs at to be no greater than size, since the subtraction is unsigned. On failure neither at
// nor v changes.
bool getU32(const uint8_t* data, size_t size, size_t& at, uint32_t& v) {
    if (size - at < 4) return false;
    v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    at += 4;
    return true;
}

// libsndfile's virtual IO over a block of memory, read-only or growing.
struct MemoryFile {
    // Set for reading, while out is set for writing. The callback for the other direction finds
    // null and moves no bytes.
    const uint8_t* data = nullptr;
    std::vector<uint8_t>* out = nullptr;
    sf_count_t size = 0;
    sf_count_t at = 0;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.at : f.size;
    // A target past the end is allowed: memRead then returns 0, and memWrite fills the gap with
    // zeros when it grows the vector. Only positions before the start are refused.
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    f.at = target;
    return f.at;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    if (!f.data || f.at >= f.size || count <= 0) return 0;
    // Near the end the read is cut short: with 10 bytes left, a request for 64 returns 10.
    const sf_count_t n = std::min(count, f.size - f.at);
    std::memcpy(ptr, f.data + f.at, static_cast<size_t>(n));
    f.at += n;
    return n;
}
sf_count_t memWrite(const void* ptr, sf_count_t count, void* user) {
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    if (!f.out || count <= 0) return 0;
    // Grows only when the write passes the end, so going back to patch a header overwrites bytes
    // in place and keeps what follows.
    if (static_cast<sf_count_t>(f.out->size()) < f.at + count) f.out->resize(static_cast<size_t>(f.at + count));
    std::memcpy(f.out->data() + f.at, ptr, static_cast<size_t>(count));
    f.at += count;
    f.size = std::max(f.size, f.at);
    return count;
}
sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

SF_VIRTUAL_IO memoryIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = memLength;
    io.seek = memSeek;
    io.read = memRead;
    io.write = memWrite;
    io.tell = memTell;
    return io;
}

// The checksum of Ogg pages: most significant bit first, starting from zero, with no final
// inversion. The common zlib CRC-32 gives other values.
uint32_t oggCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// libsndfile gives each Ogg stream a random serial number; a fixed one (and
// the page checksums that cover it) makes the same samples the same bytes.
void fixOggSerial(std::vector<uint8_t>& ogg) {
    constexpr size_t kHeader = 27;
    constexpr uint32_t kSerial = 0x54534B42;
    size_t at = 0;
    while (at + kHeader <= ogg.size() && std::memcmp(ogg.data() + at, "OggS", 4) == 0) {
        // Byte 26 holds the number of segments, and a table of their lengths follows the 27-byte
        // header. Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes. A page
        // that passes the end stops the walk untouched.
        const size_t segments = ogg[at + 26];
        if (at + kHeader + segments > ogg.size()) return;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += ogg[at + kHeader + i];
        const size_t pageSize = kHeader + segments + body;
        if (at + pageSize > ogg.size()) return;
        for (int i = 0; i < 4; ++i) ogg[at + 14 + static_cast<size_t>(i)] = static_cast<uint8_t>(kSerial >> (8 * i));
        // The checksum covers the whole page with its own field taken as zero, so the field is
        // cleared after the serial is written and before the sum is computed.
        std::memset(ogg.data() + at + 22, 0, 4);
        const uint32_t crc = oggCrc(ogg.data() + at, pageSize);
        for (int i = 0; i < 4; ++i) ogg[at + 22 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        at += pageSize;
    }
}

// Returns an empty vector on any failure. The sample count must be a multiple of the channel
// count, so that no frame is left half filled.
std::vector<uint8_t> encode(const std::vector<float>& samples, int channels, int rate, int format) {
    std::vector<uint8_t> out;
    if (channels <= 0 || rate <= 0 || samples.size() % static_cast<size_t>(channels) != 0) return out;
    MemoryFile file;
    file.out = &out;
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf) return {};
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    const sf_count_t written = sf_writef_float(sf, samples.data(), frames);
    // Closing makes libsndfile write out what it still holds and complete the header, so the bytes
    // in out are not finished before this.
    sf_close(sf);
    if (written != frames) return {};
    return out;
}
}  // namespace

// Refuses what readSoundBank would refuse in a name: empty, longer than 255 bytes or already
// present. The file bytes are stored without a look at their content.
bool SoundBankBuilder::add(const std::string& name, const std::vector<uint8_t>& fileBytes) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (const auto& entry : entries_) {
        if (entry.first == name) return false;
    }
    entries_.emplace_back(name, fileBytes);
    return true;
}

std::vector<uint8_t> SoundBankBuilder::build() const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putU32(out, kSoundBankVersion);
    putU32(out, static_cast<uint32_t>(entries_.size()));
    for (const auto& [name, bytes] : entries_) {
        putU32(out, static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        putU32(out, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

bool SoundBankBuilder::write(const std::string& path) const {
    const std::vector<uint8_t> bytes = build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream keeps its failed state, so this also reports a file that could not be opened.
    return static_cast<bool>(file);
}

// maxSamples counts single samples over all channels, not frames. The name of the sound is left to
// the caller.
bool decodeSoundFile(const uint8_t* data, size_t size, DecodedSound& sound, std::string& error, size_t maxSamples) {
    MemoryFile file;
    file.data = data;
    file.size = static_cast<sf_count_t>(size);
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        error = std::string("not a decodable WAV or Ogg file: ") + sf_strerror(nullptr);
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The mask drops the sample encoding, so any WAV or Ogg subtype that libsndfile can open is
    // accepted.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_OGG) {
        sf_close(sf);
        error = "neither WAV nor Ogg";
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        sf_close(sf);
        error = "unsupported channel count or sample rate";
        return false;
    }
    sound.channels = info.channels;
    sound.sample_rate = info.samplerate;
    sound.samples.clear();
    // The frame count of the header is a claim: room is made for no more than
    // the file's bytes could hold, and more is added only as samples arrive.
    const size_t channels = static_cast<size_t>(info.channels);
    const size_t claimed = info.frames > 0 ? static_cast<size_t>(info.frames) * channels : 0;
    // A header that claims ten million samples in a file of 5000 bytes gets room for 5000 at
    // first. Compressed files may well hold more than that, and the loop below collects the rest.
    sound.samples.resize(std::min({claimed, size, maxSamples}));
    const sf_count_t first =
        sf_readf_float(sf, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size() / channels));
    size_t used = first > 0 ? static_cast<size_t>(first) * channels : 0;
    // Cuts off the room that the first read did not fill, so the vector holds decoded samples
    // only.
    sound.samples.resize(used);
    // Whatever follows the claimed frames comes in blocks.
    std::vector<float> block(static_cast<size_t>(kReadFrames) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(sf, block.data(), kReadFrames);
        if (got <= 0) break;
        const size_t n = static_cast<size_t>(got) * channels;
        // Reaching the limit exactly is allowed. The samples are cleared on failure so that no
        // partial sound is left.
        if (used + n > maxSamples) {
            sf_close(sf);
            sound.samples.clear();
            error = "decodes to more samples than allowed";
            return false;
        }
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        used += n;
    }
    // A read returns 0 both at the end and on an error, so the error state tells them apart. It
    // has to be fetched before the handle is closed.
    const int status = sf_error(sf);
    sf_close(sf);
    if (status != SF_ERR_NO_ERROR) {
        error = "decoding failed part way";
        sound.samples.clear();
        return false;
    }
    if (sound.samples.empty()) {
        error = "holds no samples";
        return false;
    }
    return true;
}

// Works on a local vector and hands it over at the very end, so on any failure sounds is empty and
// never half filled.
bool readSoundBank(const uint8_t* data, size_t size, std::vector<DecodedSound>& sounds, std::string& error,
                   size_t maxSamples) {
    sounds.clear();
    if (!data || size < 12 || std::memcmp(data, kMagic, 4) != 0) {
        error = "not a sound bank";
        return false;
    }
    size_t at = 4;
    uint32_t version = 0, count = 0;
    // The results can be ignored here because the size check above guarantees all 12 header bytes.
    getU32(data, size, at, version);
    getU32(data, size, at, count);
    if (version != kSoundBankVersion) {
        error = "unknown sound bank version " + std::to_string(version);
        return false;
    }
    // Each sound needs at least its two sizes and one name byte.
    if (count > (size - at) / 9) {
        error = "the sound count is more than the bank holds";
        return false;
    }
    // Samples decoded so far. The limit applies to the bank as a whole, so each sound may use only
    // what the earlier ones left. The subtraction below cannot wrap, because decodeSoundFile never
    // exceeds what it is given.
    size_t total = 0;
    std::vector<DecodedSound> out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, dataLength = 0;
        // The order of the tests matters: getU32 moves at past the length field, and only then
        // does size - at tell how many bytes are left for the name.
        if (!getU32(data, size, at, nameLength) || nameLength == 0 || nameLength > kMaxNameLength ||
            nameLength > size - at) {
            error = "sound " + std::to_string(i) + ": bad name length";
            return false;
        }
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        if (!getU32(data, size, at, dataLength) || dataLength > size - at) {
            error = "sound \"" + name + "\": its size passes the end of the bank";
            return false;
        }
        for (const DecodedSound& known : out) {
            if (known.name == name) {
                error = "sound \"" + name + "\" appears twice";
                return false;
            }
        }
        DecodedSound sound;
        std::string why;
        if (!decodeSoundFile(data + at, dataLength, sound, why, maxSamples - total)) {
            error = "sound \"" + name + "\": " + why;
            return false;
        }
        at += dataLength;
        total += sound.samples.size();
        sound.name = std::move(name);
        out.push_back(std::move(sound));
    }
    // The sounds must fill the bank exactly, so a count that is too small for the content shows up
    // here.
    if (at != size) {
        error = "bytes follow the last sound";
        return false;
    }
    sounds = std::move(out);
    return true;
}

std::vector<uint8_t> encodeWav(const std::vector<float>& interleaved, int channels, int sampleRate, bool floatSamples) {
    return encode(interleaved, channels, sampleRate,
                  SF_FORMAT_WAV | (floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));
}

std::vector<uint8_t> encodeOgg(const std::vector<float>& interleaved, int channels, int sampleRate) {
    std::vector<uint8_t> ogg = encode(interleaved, channels, sampleRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // An empty vector from a failed encode passes through unchanged, as the page walk finds
    // nothing to visit.
    fixOggSerial(ogg);
    return ogg;
}

}  // namespace platform::fmod
