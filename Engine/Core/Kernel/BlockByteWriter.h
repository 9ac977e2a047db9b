// Builds a block file in memory: the header, then one record per named block.
#pragma once

#include "Kernel/BlockPrototype.h"
#include "Kernel/ByteWriter.h"

class BlockByteWriter {
public:
    BlockByteWriter();

    // Appends the data writer's bytes under the prototype's name and extra data.
    void writeBlock(const ByteWriter& data, const BlockPrototype& prototype);
    const ByteWriter& getCompleteWriter() const { return writer_; }

private:
    ByteWriter writer_;
};
