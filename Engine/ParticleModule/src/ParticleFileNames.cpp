/*
 * Both functions drop the folder part first, so a dot in a folder name cannot cut the result.
 */
#include "ParticleModule/ParticleFileNames.h"

namespace {

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string getFileBaseName(const std::string& path) {
    const std::string name = fileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string getParticleNodeName(const std::string& path) {
    const std::string name = fileNameOf(path);
    // Without a dot the whole name stays; "a.b.c" gives "a" here but "a.b" from getFileBaseName.
    return name.substr(0, name.find('.'));
}
