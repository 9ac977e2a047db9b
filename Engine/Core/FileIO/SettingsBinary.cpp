// The binary form of Settings: counted sections in the order of the maps,
// optionally behind the versioned header, optionally without keys.
#include <cstring>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"

namespace {

// Used for writing the header, checking it and computing its size; changing it makes stored
// records with a header unreadable.
const char* const kBinaryId = "SETTINGS_BIN_ID";

// The count is written even for an empty map, so the reader always meets seven counts. Entries go
// out in the map's key order, which is what lets a record without keys be matched to its keys by
// position.
template <typename Map, typename WriteValue>
void writeSection(ByteWriter& writer, const Map& map, uint32_t flags, WriteValue writeValue) {
    uint32_t count = static_cast<uint32_t>(map.size());
    writer.writeDWORD(count);
    for (const auto& e : map) {
        if (flags & Settings::SERIALIZE_KEYS) writer.writeString(e.first);
        if (flags & Settings::SERIALIZE_VALUES) writeValue(e.second);
    }
}

// Returns false so that a caller can log and give up in one statement. A failure inside a nested
// block is logged again by each enclosing block as a short value.
bool failRead(const char* what) {
    LOG_ERROR(Log::NO_NAME, std::string("Settings: binary settings are damaged: ") + what);
    return false;
}

// A NUL-terminated string that must end inside the buffer.
bool readTerminated(ByteReader& reader, std::string& out) {
    // The terminator is looked for within the bytes left before readString is called, so an
    // unterminated string is refused without moving the reader.
    const void* nul = std::memchr(reader.getCurrentPtr(), 0, reader.getRemainingSize());
    if (!nul) return false;
    reader.readString(out);
    return true;
}

// Keys of a section in key order, for records that carry values only.
template <typename Map>
std::vector<std::string> keysOf(const Map& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& e : map) keys.push_back(e.first);
    return keys;
}

// The fewest bytes one nested block can take: its flags word and seven counts,
// behind a header when the record has one.
uint32_t minimumBlockSize(uint32_t flags) {
    // That is 32 bytes without a header, the size serialize gives an empty block.
    uint32_t size = 4 + 7 * 4;
    if (flags & Settings::SERIALIZE_HEADER) size += static_cast<uint32_t>(ByteReader::calculateHeaderSize(kBinaryId));
    return size;
}

}  // namespace

// The order of the sections is the format: nothing in the record names them, so readSections must
// read them in this same order. Swapping is turned on before the first write, and the flags word
// goes ahead of the sections because the reader needs it to know what each entry holds.
bool Settings::serialize(ByteWriter& writer, uint32_t flags) const {
    writer.enableEndianSwap(true);
    // Version 0 is the one that deserializeAtDepth accepts.
    if (flags & SERIALIZE_HEADER) writer.writeBufferValidate(kBinaryId, 0);
    uint32_t flagsWord = flags;
    writer.writeDWORD(flagsWord);
    writeSection(writer, bools_, flags, [&](bool v) { writer.writeBool(v); });
    writeSection(writer, ints_, flags, [&](int32_t v) { writer.writeInt(v); });
    writeSection(writer, floats_, flags, [&](float v) { writer.writeFloat(v); });
    // The double goes out as its raw bytes, unswapped, as stored records have it.
    writeSection(writer, doubles_, flags, [&](double v) { writer.write8(&v, sizeof v); });
    writeSection(writer, strings_, flags, [&](const std::string& v) { writer.writeString(v); });
    // Each list carries its own length in front of its floats, and the reader checks that length
    // before making room.
    writeSection(writer, floatContainers_, flags, [&](const std::vector<float>& v) {
        uint32_t n = static_cast<uint32_t>(v.size());
        writer.writeDWORD(n);
        for (float f : v) writer.writeFloat(f);
    });
    // Nested blocks get the same flags, so each one repeats the flags word, and the header too
    // when there is one.
    writeSection(writer, settings_, flags, [&](const Settings& v) { v.serialize(writer, flags); });
    return true;
}

// The record is laid over the present content: top-level keys it does not mention survive.
bool Settings::deserialize(ByteReader& reader, int* version) {
    // Read into a copy, so that a damaged record leaves this value as it was.
    Settings result(*this);
    if (!result.deserializeAtDepth(reader, version, 0)) return false;
    *this = std::move(result);
    return true;
}

// For records without a header, where the caller supplies the version. Swapping is turned on as
// serialize had it, and stays on even when the version is refused.
bool Settings::deserializeVersion(ByteReader& reader, int version) {
    reader.enableEndianSwap(true);
    if (version != 0) return false;
    Settings result(*this);
    if (!result.onDeserializeV0(reader, 0)) return false;
    *this = std::move(result);
    return true;
}

// Fills this value directly and may leave it half read on failure, so it is only run on a
// temporary: the copy in deserialize or the local block in readSections.
bool Settings::deserializeAtDepth(ByteReader& reader, int* version, int depth) {
    int result = reader.validateBuffer(kBinaryId, 0);
    if (result == 1 || result == 2) return false;
    reader.enableEndianSwap(true);
    int read = reader.getValidatedVersion();
    // Reported before the test below, so the caller learns the version of a record that is refused
    // for it.
    if (version) *version = read;
    if (read != 0) return false;
    return onDeserializeV0(reader, depth);
}

bool Settings::onDeserializeV0(ByteReader& reader, int depth) {
    // The outermost block has depth 0, so 64 levels of nesting below it pass and the next one is
    // refused.
    if (depth > MAX_BINARY_DEPTH) return failRead("nested blocks too deep");
    uint32_t flags = 0;
    if (!reader.readDWORD(flags)) return failRead("no flags word");
    // A flags word of 8 or 9, for instance, is refused, since an unknown bit could mean a layout
    // that the code below would misread.
    if (flags & ~static_cast<uint32_t>(SERIALIZE_KEYS | SERIALIZE_VALUES | SERIALIZE_HEADER)) {
        return failRead(("unknown flag bits " + std::to_string(flags)).c_str());
    }
    if (!(flags & (SERIALIZE_KEYS | SERIALIZE_VALUES))) return true;
    return readSections(reader, flags, depth);
}

// Entries are stored through set, so an int read over a float of the same key replaces it. A
// record with keys but no values gives each key it lists false, zero or an empty value,
// overwriting what was there.
bool Settings::readSections(ByteReader& reader, uint32_t flags, int depth) {
    const bool keys = (flags & SERIALIZE_KEYS) != 0;
    const bool values = (flags & SERIALIZE_VALUES) != 0;

    // Reads one section: the count, checked against the bytes left before
    // anything is made of it, then each entry's key and value.
    auto section = [&](const auto& map, uint32_t valueSize, const char* name, auto readValue) -> bool {
        uint32_t count = 0;
        if (!reader.readDWORD(count)) return failRead("missing entry count");
        // The least an entry can take: a key is at least its terminating NUL, and valueSize is the
        // smallest form of the value. A bool with its key needs 2 bytes, so 10 bytes left allow at
        // most 5 entries.
        const uint64_t perEntry = (keys ? 1u : 0u) + (values ? valueSize : 0u);
        // Computed in 64 bits, as a large count times the entry size could wrap in 32 bits and
        // pass the test.
        if (static_cast<uint64_t>(count) * perEntry > reader.getRemainingSize()) {
            return failRead((std::string(name) + " count larger than the record").c_str());
        }
        std::vector<std::string> known;
        // The keys are copied before the loop because storing may add entries and shift positions.
        // With a and b present and three values, the third goes to the new key "2", which sorts
        // ahead of a.
        if (!keys) known = keysOf(map);
        for (uint32_t i = 0; i < count; ++i) {
            std::string key;
            if (keys) {
                if (!readTerminated(reader, key)) return failRead("unterminated key");
            } else if (i < known.size()) {
                key = known[i];
            } else {
                key = std::to_string(i);
            }
            if (!readValue(key)) return failRead((std::string("short ") + name + " value").c_str());
        }
        return true;
    };

    if (!section(bools_, 1, "bool", [&](const std::string& key) {
            bool v = false;
            if (values && !reader.readBool(v)) return false;
            set(key, v);
            return true;
        }))
        return false;
    if (!section(ints_, 4, "int", [&](const std::string& key) {
            int v = 0;
            if (values && !reader.readInt(v)) return false;
            set(key, v);
            return true;
        }))
        return false;
    if (!section(floats_, 4, "float", [&](const std::string& key) {
            float v = 0.0f;
            if (values && !reader.readFloat(v)) return false;
            set(key, v);
            return true;
        }))
        return false;
    if (!section(doubles_, 8, "double", [&](const std::string& key) {
            double v = 0.0;
            if (values) {
                // The value is read as raw bytes, matching how serialize writes it, so the length
                // is checked here by hand.
                if (reader.getRemainingSize() < sizeof v) return false;
                reader.read8(&v, 1, sizeof v);
            }
            set(key, v);
            return true;
        }))
        return false;
    if (!section(strings_, 1, "string", [&](const std::string& key) {
            std::string v;
            if (values && !readTerminated(reader, v)) return false;
            set(key, v);
            return true;
        }))
        return false;
    if (!section(floatContainers_, 4, "float list", [&](const std::string& key) {
            std::vector<float> v;
            if (values) {
                uint32_t n = 0;
                if (!reader.readDWORD(n)) return false;
                // Checked before the resize, so a damaged length cannot ask for a huge allocation.
                // The product is 64 bits wide: 1073741824 times 4 would wrap to 0 in 32 bits.
                if (static_cast<uint64_t>(n) * 4 > reader.getRemainingSize()) return false;
                v.resize(n);
                // The results can be ignored, as the check above made sure that all n floats are
                // there.
                for (float& f : v) reader.readFloat(f);
            }
            set(key, v);
            return true;
        }))
        return false;
    // With keys, a block from the record replaces the whole block of that name: {b=3} over {a=1,
    // b=2} leaves {b=3}, unlike the top level, where unmentioned keys stay.
    return section(settings_, minimumBlockSize(flags), "block", [&](const std::string& key) {
        // Without keys a block lands on the block already there, so a
        // values-only record updates it in place.
        Settings v;
        if (!keys) {
            auto it = settings_.find(key);
            if (it != settings_.end()) v = it->second;
        }
        if (values) {
            // A block carries a header exactly when the record does.
            bool ok = (flags & SERIALIZE_HEADER) ? v.deserializeAtDepth(reader, nullptr, depth + 1)
                                                 : v.onDeserializeV0(reader, depth + 1);
            // The local block is dropped here, so a damaged one never reaches settings_.
            if (!ok) return false;
        }
        set(key, v, false);
        return true;
    });
}
