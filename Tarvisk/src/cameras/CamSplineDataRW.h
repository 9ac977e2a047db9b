// Camera flight files: block files with one "CAM_FOLLOW" record a block, the
// block named by its flight.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Kernel/ByteWriter.h"

class CamSplineFollowData;

namespace CamSplineDataRW {
// False, no file, for an empty list; otherwise the result of the one write.
bool writeAllCamDataToFile(const std::string& path, const std::vector<std::pair<std::string, ByteWriter>>& blocks);
// Every block's name and bytes in file order; false when the file cannot be
// read or holds no block list.
bool readAllCamDataFromFile(const std::string& path, std::vector<std::pair<std::string, std::string>>& out);
// The same over a file's bytes already in memory; `source` names them in the log.
bool readAllCamDataFromBytes(const std::string& bytes, const std::string& source,
                             std::vector<std::pair<std::string, std::string>>& out);
// The flights whose block names are among the ids, in file order; blocks that
// do not read as flights are skipped, logged. The caller owns what is added.
void getALLCamDataFromFileWithId(const std::string& path, const std::vector<std::string>& ids,
                                 std::vector<CamSplineFollowData*>& out);
}  // namespace CamSplineDataRW
