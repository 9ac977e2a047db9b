/*
 * Packs named camera flight records into one block file and gets them back, as raw bytes or as
 * ready flights. Both directions go through IOEngine and report failures to the log. The read path
 * is layered: getALLCamDataFromFileWithId calls readAllCamDataFromFile, which loads the file and
 * leaves the parsing to readAllCamDataFromBytes. The readers append to the output list and do not
 * clear it first.
 */
#include "Tarvisk/cameras/CamSplineDataRW.h"

#include "FileIO/IOEngine.h"
#include "Kernel/BlockByteReader.h"
#include "Kernel/BlockByteWriter.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"

namespace CamSplineDataRW {

bool writeAllCamDataToFile(const std::string& path, const std::vector<std::pair<std::string, ByteWriter>>& blocks) {
    if (blocks.empty()) return false;
    BlockByteWriter file;
    for (const auto& [name, record] : blocks) file.writeBlock(record, BlockPrototype(name, nullptr, 0));
    IOEngine* io = IOEngine::getInstance();
    if (!io || io->writeEntireFileBlocking(path, file.getCompleteWriter()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "camera flight file " + path + " could not be written");
        return false;
    }
    return true;
}

bool readAllCamDataFromFile(const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(path, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "camera flight file " + path + " cannot be read");
        return false;
    }
    return readAllCamDataFromBytes(bytes, path, out);
}

bool readAllCamDataFromBytes(const std::string& bytes, const std::string& source,
                             std::vector<std::pair<std::string, std::string>>& out) {
    BlockByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<BlockPrototype> prototypes;
    if (!reader.isValid() || !reader.getPrototypes(prototypes)) {
        LOG_ERROR(Log::LOADING, "camera flight file " + source + " holds no block list");
        // The extra data arrays belong to this function once getPrototypes has filled them in, so
        // a partly filled list is freed here too.
        for (const BlockPrototype& p : prototypes) delete[] p.getExtraData();
        return false;
    }
    for (const BlockPrototype& p : prototypes) {
        std::string data;
        // A block whose bytes do not read is left out, and the result stays true.
        if (reader.readPrototype(p, data)) out.emplace_back(p.getName(), std::move(data));
        delete[] p.getExtraData();
    }
    return true;
}

void getALLCamDataFromFileWithId(const std::string& path, const std::vector<std::string>& ids,
                                 std::vector<CamSplineFollowData*>& out) {
    std::vector<std::pair<std::string, std::string>> blocks;
    if (!readAllCamDataFromFile(path, blocks)) return;
    for (const auto& [name, bytes] : blocks) {
        // An id listed twice yields two separate flights for the same block, because the loop goes
        // on after a match. Each match needs its own reader, starting at the first byte.
        for (const std::string& id : ids) {
            if (id != name) continue;
            auto* flight = new CamSplineFollowData();
            ByteReader record(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
            if (flight->deserialize(record)) {
                out.push_back(flight);
            } else {
                LOG_ERROR(Log::LOADING, "camera flight file " + path + ": block \"" + name + "\" is skipped");
                delete flight;
            }
        }
    }
}

}  // namespace CamSplineDataRW
