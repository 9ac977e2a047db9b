// Picks the reader for a mesh file by plain, case-sensitive substring tests
// on its path, in a fixed order; the first that matches decides.
#pragma once

#include <string>

class M3DFile;

// A new reader owned by the caller, or null.
M3DFile* createM3DFile(const std::string& path);
