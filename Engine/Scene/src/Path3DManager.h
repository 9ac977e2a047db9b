// The named paths of one path file ("pth"), held by name. Filled from a file
// in the current layout or one of the two older ones, edited by name and
// written back in the current layout.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/ref_ptr.h"
#include "Scene/Path.h"

class ByteReader;

class Path3DManager : public Resource {
public:
    Path3DManager();
    ~Path3DManager() override;

    // Adds the file's paths to those held (nothing is emptied first). False,
    // with the map as it was, when the file cannot be read or is no path file.
    bool loadPath3DFile(const std::string& fileName);
    // True only when the whole file was written.
    bool writePath3DFile(const std::string& fileName);

    std::vector<std::string> getPathNames() const;
    ref_ptr<Path> getPath(const std::string& name) const;
    bool createPath(const std::string& name);
    bool deletePath(const std::string& name);
    void clearPaths();

    unsigned int getByteSize() const override { return 0; }

private:
    // The layouts differ only in the header and the per-point string ids.
    enum class Layout { Current, Old };

    bool readNewVersion(const std::string& fileName);
    bool deserializeV1(ByteReader& reader);
    bool loadXboxCompatPath3DFile(const std::string& fileName);
    // Reads the path records that follow the count; a record cut short by the
    // end of the data is dropped, and those before it stay.
    void readPathRecords(ByteReader& reader, int64_t count, Layout layout, const std::string& fileName);
    bool readPathRecord(ByteReader& reader, Layout layout);

    std::map<std::string, ref_ptr<Path>> paths_;
};
