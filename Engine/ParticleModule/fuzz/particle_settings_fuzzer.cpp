// Any bytes as a particle system's settings text: refused or read, never a
// crash, and a read type writes its text back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "FileIO/Settings.h"
#include "ParticleModule/ParticleSystemType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > ParticleSystemType::kMaxFileBytes) return 0;
    Settings settings;
    if (!settings.loadFromString(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    ref_ptr<ParticleSystemType> type(new ParticleSystemType());
    if (type->ReadSettings(settings)) {
        Settings out;
        type->WriteSettings(out);
    }
    return 0;
}
