#include "Kernel/BlockByteWriter.h"

namespace {
const char* const kBlockByteWriterBlockFileId = "BLOCK_FILE_ID";
}

BlockByteWriter::BlockByteWriter() { writer_.writeBufferValidate(kBlockByteWriterBlockFileId, 0); }

void BlockByteWriter::writeBlock(const ByteWriter& data, const BlockPrototype& prototype) {
    const int32_t s = data.getBufferSize();
    const int32_t e = prototype.getExtraDataSize();
    writer_.writeString(prototype.getName());
    writer_.writeInt(e);
    if (e > 0) writer_.write8(prototype.getExtraData(), static_cast<uint32_t>(e));
    writer_.writeInt(s);
    const int32_t offset = writer_.getBufferSize() + 4;
    writer_.writeInt(offset);
    writer_.write8(data.getBuffer(), static_cast<uint32_t>(s));
}
