// Image packages from outside: any bytes are read as a package, its images'
// headers decoded, and everything it registered unloaded again; nothing may
// crash, read outside the bytes or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rodadu_simpleimage/ImageService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rodad::ImagePackageDirectory directory;
    std::string why;
    Rodad::readImagePackageDirectory(data, size, directory, why);
    Rodad::loadImagePackageFromMemory("fuzz.pak", data, size);
    Rodad::unloadAllImages();
    return 0;
}
