// Feeds arbitrary text to the effect compiler and, when it accepts it, checks
// that the compiled blob reads back the same; arbitrary bytes go to the blob
// reader as well, since cache files are outside input too.
#include <cstdlib>
#include <string>
#include <vector>

#include "D3DXEffectSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fx = platform::fx;
    const std::string text(reinterpret_cast<const char*>(data), size);
    fx::EffectDescription effect;
    std::string error;
    if (fx::compileText("fuzz.fx", text, {{"FUZZ", "1"}}, effect, error)) {
        if (effect.techniques.empty()) std::abort();
        const std::vector<uint8_t> blob = fx::serialize(effect);
        fx::EffectDescription back;
        if (!fx::deserialize(blob.data(), blob.size(), back, error) || fx::serialize(back) != blob) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    fx::EffectDescription read;
    if (fx::deserialize(data, size, read, error) && read.techniques.empty()) std::abort();
    return 0;
}
