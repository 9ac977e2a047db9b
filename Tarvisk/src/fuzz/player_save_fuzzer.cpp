// Reads the input as a player save. A save that reads must write one that
// reads back to the same progress.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    // The size is cast to 32 bits below, so a longer input would be cut short without notice.
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    GamePlayerDescription d;
    // Refused input ends the run quietly, whereas the save written from it further down has to be
    // accepted.
    if (!KestrunePlayerManager::readPlayerSave(reader, d, "input")) return 0;
    check(d.player_name.size() < GamePlayerDescription::kNameSize);
    ByteWriter writer;
    KestrunePlayerManager::writePlayerSave(d, writer);
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    // A fresh object, so a value the second read fails to restore cannot match merely by being
    // left over from the first.
    GamePlayerDescription back;
    check(KestrunePlayerManager::readPlayerSave(again, back, "again"));
    // Compared with what the first read kept, not with the input bytes, which may differ from the
    // written save.
    check(back.player_name == d.player_name && back.holding_cars == d.holding_cars);
    check(back.deployables == d.deployables && back.score_xp == d.score_xp && back.team_id == d.team_id);
    return 0;
}
