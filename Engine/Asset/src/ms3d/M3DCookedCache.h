// What the mesh resource loader needs to keep cooked copies of source models
// honest: where a copy lives, which source it was cooked from, whether it
// still stands for that source, and a write that never leaves half a file.
#pragma once

#include <cstdint>
#include <string>

#include "Asset/ms3d/CookedM3D.h"

class ByteWriter;

// "pmedia:/meshes/" + the file-name part of the path, then "." and the
// scale's bit pattern as a signed integer when the scale is not 1, "." and
// the flags when they are not 0, "." and eight hex digits of a hash of the
// source's normalised path (lower case, '/' separators), and ".m3d". Two
// sources of one file name in different folders never share a copy, and
// the same file asked for in other letter cases does.
std::string cookedCopyPath(const std::string& sourcePath, float scale, M3DLoadingFlags flags);

// The source as it is now: its operating-system path, size and last-write
// time. False when the source does not exist.
bool describeCookedSource(const std::string& sourcePath, CookedSourceRecord& out);

// The source record a cooked copy carries, read without its data. False for
// a file that is missing, not cooked, of version 41 (which records none) or
// cut short.
bool readCookedSourceRecord(const std::string& cookedPath, CookedSourceRecord& out);

// Whether a copy may stand for its source: while the source exists and
// imports are allowed, its recorded size and stamp must equal the source's
// now; with no source, or imports switched off, any copy will do.
bool cookedCopyMatches(const CookedSourceRecord& recorded, bool sourceExists, const CookedSourceRecord& current,
                       bool importDisabled);

// Writes the bytes under a temporary name beside the path and renames them
// into place, so that readers see the old copy or the whole new one. The
// result is returned and logged.
bool writeCookedCopy(const std::string& path, const ByteWriter& bytes);
