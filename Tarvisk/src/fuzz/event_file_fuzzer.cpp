// Reads the input as an event file (or an old test-bed file). A file that
// loads must write a file that loads back to the same catalogue.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/TarviskEventManager.h"

using fuzz_support::check;

namespace {
std::string write(const TarviskEventManager& manager) {
    ByteWriter writer;
    gameplay_record::begin(writer, TarviskEventManager::kEventFileId, TarviskEventManager::kEventFileVersion);
    writer.writeInt(static_cast<uint32_t>(manager.getAllEvents().size()));
    for (const ref_ptr<GameplayEvent>& event : manager.getAllEvents()) check(event->serialize(writer));
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    if (size > 0x7FFFFFFF) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TarviskEventManager manager;
    if (!manager.loadTarviskEventBytes(bytes, "fuzz")) return 0;
    check(manager.getAllEvents().size() <= size);
    const std::string again = write(manager);
    TarviskEventManager back;
    check(back.loadTarviskEventBytes(again, "again"));
    check(back.getAllEvents().size() == manager.getAllEvents().size());
    for (size_t i = 0; i < back.getAllEvents().size(); ++i) {
        const ref_ptr<GameplayEvent>& a = manager.getAllEvents()[i];
        const ref_ptr<GameplayEvent>& b = back.getAllEvents()[i];
        check(a->getID() == b->getID() && a->getName() == b->getName());
        check(a->getChallenges().size() == b->getChallenges().size());
        check(a->getRewards().size() == b->getRewards().size());
    }
    // Written once more, the bytes stand still.
    check(write(back) == again);
    return 0;
}
