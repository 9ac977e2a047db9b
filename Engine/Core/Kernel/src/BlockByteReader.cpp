#include "Kernel/BlockByteReader.h"

#include "Kernel/Log.h"

namespace {
const char* const kBlockFileId = "BLOCK_FILE_ID";
}

BlockByteReader::BlockByteReader(const void* buffer, uint32_t size) : reader_(buffer, size, false) {
    const HeaderValidateResult r = reader_.validateBuffer(kBlockFileId, 0);
    // Block files of any version are read alike.
    valid_ = r == HEADER_VALID || r == HEADER_WRONG_VERSION;
}

bool BlockByteReader::getPrototypes(std::vector<BlockPrototype>& out) {
    if (!valid_ || reader_.getRemainingSize() == 0) return false;
    const uint32_t size = reader_.getSize();
    bool found = false;
    while (reader_.getRemainingSize() > 0) {
        const uint32_t recordStart = reader_.getIter();
        std::string name;
        int32_t extraSize = 0, dataSize = 0, dataOffset = 0;
        reader_.readString(name);
        // Sizes are checked against the bytes that remain before anything is
        // allocated, and a record must end past its own fields, so a damaged
        // file can neither exhaust memory nor make the scan revisit bytes.
        bool ok = reader_.readInt(extraSize) && extraSize >= 0 &&
                  static_cast<uint32_t>(extraSize) <= reader_.getRemainingSize();
        uint8_t* extra = nullptr;
        if (ok && extraSize > 0) {
            extra = new uint8_t[static_cast<uint32_t>(extraSize)];
            reader_.read8(extra, 1, static_cast<uint32_t>(extraSize));
        }
        ok = ok && reader_.readInt(dataSize) && reader_.readInt(dataOffset) && dataSize >= 0 && dataOffset >= 0 &&
             static_cast<uint32_t>(dataOffset) >= reader_.getIter() &&
             static_cast<uint64_t>(dataOffset) + static_cast<uint64_t>(dataSize) <= size;
        if (!ok) {
            delete[] extra;
            LOG_ERROR(Log::LOADING, "damaged block file: record at offset " + std::to_string(recordStart) +
                                        " does not fit the file; the scan stops there");
            return found;
        }
        out.emplace_back(name, extra, extraSize, dataOffset, dataSize);
        found = true;
        reader_.setIter(static_cast<uint32_t>(dataOffset) + static_cast<uint32_t>(dataSize));
    }
    return true;
}

ByteReader& BlockByteReader::readPrototype(const BlockPrototype& prototype) {
    reader_.setIter(static_cast<uint32_t>(prototype.getDataOffset()));
    return reader_;
}

bool BlockByteReader::readPrototype(const BlockPrototype& prototype, std::string& data) {
    const int32_t offset = prototype.getDataOffset();
    const int32_t count = prototype.getDataSize();
    if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > reader_.getSize()) {
        return false;
    }
    reader_.setIter(static_cast<uint32_t>(offset));
    data.resize(static_cast<size_t>(count));
    if (count > 0) reader_.read8(data.data(), 1, static_cast<uint32_t>(count));
    return true;
}
