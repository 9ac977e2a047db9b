// Describes one named block of a block file. The extra data is not owned.
#pragma once

#include <cstdint>
#include <string>

// Ties a block's name to its extra data and to the place of its data in the file. Offset and size
// stay 0 unless the five-argument constructor sets them, and no setter changes them later. Copies
// share one extra data array, which has to outlive them all.
class BlockPrototype {
public:
    BlockPrototype() = default;
    BlockPrototype(const std::string& name, const uint8_t* extraData, int32_t extraDataSize)
        : name_(name), extraData_(extraData), extraDataSize_(extraDataSize) {}
    BlockPrototype(const std::string& name, const uint8_t* extraData, int32_t extraDataSize, int32_t dataOffset,
                   int32_t dataSize)
        : dataOffset_(dataOffset),
          dataSize_(dataSize),
          name_(name),
          extraData_(extraData),
          extraDataSize_(extraDataSize) {}

    // Replaces the pointer without freeing the old array, which stays with whoever allocated it.
    void setExtraData(const uint8_t* extraData, int32_t extraDataSize) {
        extraData_ = extraData;
        extraDataSize_ = extraDataSize;
    }

    int32_t getDataOffset() const { return dataOffset_; }
    int32_t getDataSize() const { return dataSize_; }
    const std::string& getName() const { return name_; }
    const uint8_t* getExtraData() const { return extraData_; }
    int32_t getExtraDataSize() const { return extraDataSize_; }

private:
    int32_t dataOffset_ = 0;
    int32_t dataSize_ = 0;
    std::string name_;
    const uint8_t* extraData_ = nullptr;
    int32_t extraDataSize_ = 0;
};
