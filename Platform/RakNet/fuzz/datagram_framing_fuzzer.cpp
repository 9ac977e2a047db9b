// Every datagram the host receives is classified before anything reads it: a
// hello must give back exactly the GUID it was written with, and nothing else
// may pass as a hello or as application data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "RakPeerInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace RakNet;
    const wire::Verdict verdict = wire::classify(data, size);
    const uint64_t guid = wire::readHello(data, size);
    if ((verdict == wire::Verdict::Hello) != (guid != 0)) std::abort();
    if (verdict == wire::Verdict::Hello) {
        unsigned char again[wire::kHelloBytes];
        wire::writeHello(guid, again);
        if (size != sizeof again || std::memcmp(again, data, size) != 0) std::abort();
    }
    if (verdict == wire::Verdict::User && (size == 0 || size > kMaximumPayloadBytes || data[0] < ID_USER_PACKET_ENUM))
        std::abort();
    return 0;
}
