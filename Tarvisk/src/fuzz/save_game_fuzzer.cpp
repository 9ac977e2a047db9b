// Reads the input as a save-game file. Whatever the bytes, the check reads
// nothing outside them, and bytes it accepts as a save hold a whole record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport/FuzzSupport.h"
#include "Tarvisk/gamestates/SaveGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    const uint32_t count = static_cast<uint32_t>(size);
    const bool loadable = SaveGame::isLoadableSave(data, count);
    if (loadable && count < SaveGame::kBytes) std::abort();
    SaveGame save;
    if (save.isCurrentSave(count, data) && !loadable) std::abort();
    return 0;
}
