// Names of particle files as the definitions that use them know them.
#pragma once

#include <string>

// The text after the last "/" or "\" and before the last "." after it.
std::string getFileBaseName(const std::string& path);
// The text after the last "/" or "\" and before its first ".": the node name of
// a particle definition read from that file.
std::string getParticleNodeName(const std::string& path);
