/*
 * Splits race files into named blocks and gathers new blocks into one file. The reading calls all
 * end in readBlocks, which turns raw bytes into name and body pairs; the file variants only load
 * the bytes first and pass them on. Reading keeps no state in the object, while writing gathers
 * records in writer_ until writeFile hands them to the IO engine.
 */
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"

#include <utility>

#include "FileIO/IOEngine.h"
#include "Kernel/BlockByteReader.h"
#include "Kernel/Log.h"

namespace {
bool readFile(const std::string& file, std::string& bytes) {
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->readEntireFileBlocking(file, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "race file " + file + " cannot be read");
        return false;
    }
    return true;
}

// Each block's name and body; false for bytes that hold no block list.
bool readBlocks(const std::string& bytes, std::vector<std::pair<std::string, std::string>>& blocks) {
    // The reader is given a pointer into bytes, so bytes has to outlive it.
    BlockByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!reader.isValid()) return false;
    std::vector<BlockPrototype> prototypes;
    // The result is kept rather than acted on at once, because prototypes gathered before a failed
    // listing still own extra data that the loop must free.
    const bool listed = reader.getPrototypes(prototypes);
    for (BlockPrototype& prototype : prototypes) {
        std::string body;
        // A block whose body cannot be read is skipped, and the others are still returned.
        if (reader.readPrototype(prototype, body)) blocks.emplace_back(prototype.getName(), std::move(body));
        delete[] prototype.getExtraData();
    }
    // A list without one readable block counts as no block file, which sends callers to their
    // fallback.
    return listed && !blocks.empty();
}
}  // namespace

TarviskRaceTrackReaderWriter::TarviskRaceTrackReaderWriter() = default;
TarviskRaceTrackReaderWriter::~TarviskRaceTrackReaderWriter() = default;

bool TarviskRaceTrackReaderWriter::getRaceFromBytes(const std::string& bytes, const std::string& raceName,
                                                    std::string& out) {
    std::vector<std::pair<std::string, std::string>> blocks;
    if (readBlocks(bytes, blocks)) {
        // With duplicate names the first block in file order wins.
        for (auto& [name, body] : blocks) {
            if (name == raceName) {
                out = std::move(body);
                return true;
            }
        }
    }
    // Both a file without blocks and a missing name end here, so the caller cannot tell them apart
    // by the result.
    out = bytes;
    return false;
}

// Entries are appended to what out already holds; it is not cleared first.
bool TarviskRaceTrackReaderWriter::getAllRacesFromBytes(const std::string& bytes, std::vector<std::string>& out) {
    std::vector<std::pair<std::string, std::string>> blocks;
    if (!readBlocks(bytes, blocks)) {
        out.push_back(bytes);
        return false;
    }
    for (auto& block : blocks) out.push_back(std::move(block.second));
    return true;
}

bool TarviskRaceTrackReaderWriter::getAllRacesNamesFromBytes(const std::string& bytes, std::vector<std::string>& out) {
    std::vector<std::pair<std::string, std::string>> blocks;
    // There is no fallback entry here, since bytes without blocks carry no name to report.
    if (!readBlocks(bytes, blocks)) return false;
    for (auto& block : blocks) out.push_back(block.first);
    return true;
}

bool TarviskRaceTrackReaderWriter::getRaceFromFile(const std::string& file, const std::string& raceName,
                                                   std::string& out) {
    std::string bytes;
    if (!readFile(file, bytes)) return false;
    return getRaceFromBytes(bytes, raceName, out);
}

bool TarviskRaceTrackReaderWriter::getAllRacesFromFile(const std::string& file, std::vector<std::string>& out) {
    std::string bytes;
    if (!readFile(file, bytes)) return false;
    return getAllRacesFromBytes(bytes, out);
}

bool TarviskRaceTrackReaderWriter::getAllRacesNamesFromFile(const std::string& file, std::vector<std::string>& out) {
    std::string bytes;
    if (!readFile(file, bytes)) return false;
    return getAllRacesNamesFromBytes(bytes, out);
}

void TarviskRaceTrackReaderWriter::addRaceForWrite(const ByteWriter& record, const std::string& name) {
    writer_.writeBlock(record, BlockPrototype(name, nullptr, 0));
}

// Writes what writer_ holds at this moment, so each race has to be added before the call.
bool TarviskRaceTrackReaderWriter::writeFile(const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, writer_.getCompleteWriter()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "race file " + path + " cannot be written");
        return false;
    }
    return true;
}
