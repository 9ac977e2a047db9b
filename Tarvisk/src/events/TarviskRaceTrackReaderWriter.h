// Race files: block files with one block a race, named by its track, the
// body one race record. Lists, reads and writes the blocks.
#pragma once

#include <string>
#include <vector>

#include "Kernel/BlockByteWriter.h"
#include "Kernel/ByteWriter.h"

class TarviskRaceTrackReaderWriter {
public:
    TarviskRaceTrackReaderWriter();
    ~TarviskRaceTrackReaderWriter();

    // True with the body of the block named exactly so. False, with the
    // whole file in out, when the file is no block file or has no such block;
    // false without output when the file cannot be read.
    bool getRaceFromFile(const std::string& file, const std::string& raceName, std::string& out);
    // Every block body in file order; a file that is no block file is
    // appended whole as one entry, answering false.
    bool getAllRacesFromFile(const std::string& file, std::vector<std::string>& out);
    // Every block name; false for an unreadable file or one without blocks.
    bool getAllRacesNamesFromFile(const std::string& file, std::vector<std::string>& out);

    // The same over a file's bytes already in memory.
    static bool getRaceFromBytes(const std::string& bytes, const std::string& raceName, std::string& out);
    static bool getAllRacesFromBytes(const std::string& bytes, std::vector<std::string>& out);
    static bool getAllRacesNamesFromBytes(const std::string& bytes, std::vector<std::string>& out);

    void addRaceForWrite(const ByteWriter& record, const std::string& name);
    // True when the IO engine wrote the whole block file.
    bool writeFile(const std::string& path);

private:
    BlockByteWriter writer_;
};
