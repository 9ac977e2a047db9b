// Lists the blocks of a block file and positions a reader on one of them.
// The buffer stays the caller's and must outlive the reader.
#pragma once

#include <string>
#include <vector>

#include "Kernel/BlockPrototype.h"
#include "Kernel/ByteReader.h"

class BlockByteReader {
public:
    BlockByteReader(const void* buffer, uint32_t size);

    bool isValid() const { return valid_; }
    // Appends one prototype per record from the current position on. The
    // extra data arrays are the caller's, to be freed with delete[]. A damaged
    // record ends the scan; the blocks before it are kept.
    bool getPrototypes(std::vector<BlockPrototype>& out);
    // The caller must stop reading at the prototype's data size.
    ByteReader& readPrototype(const BlockPrototype& prototype);
    bool readPrototype(const BlockPrototype& prototype, std::string& data);

private:
    ByteReader reader_;
    bool valid_ = false;
};
