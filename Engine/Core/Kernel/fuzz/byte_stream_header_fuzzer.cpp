// Any bytes as a versioned header followed by typed fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/ByteReader.h"

// Parses each input twice with independent readers. The first reads typed fields only once the
// header is accepted; the second ignores what its header checks answer and goes on to the platform
// and hash steps, so input with a bad header still exercises them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t n = static_cast<uint32_t>(size);
    {
        ByteReader r(data, n, false);
        if (r.validateBuffer("IO_PACKAGE", 2) == HEADER_VALID) {
            std::string s;
            std::u16string w;
            Point3D p;
            matrix_t m;
            double d;
            char buf[16];
            r.readString(s);
            r.readPoint3D(p);
            r.readMatrix(m);
            r.readDouble(d);
            r.readString(buf, sizeof(buf));
            r.readString(w);
        }
    }
    {
        ByteReader r(data, n, false);
        int32_t version = 0;
        r.validateBufferAnyVersion("BLOCK_FILE_ID", version);
        r.readPlatform();
        r.checkHeader("SETTINGS_BIN_ID");
        r.getDataHashToCurrent(0);
    }
    return 0;
}
