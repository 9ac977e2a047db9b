// One storage-prefix mapping: paths that begin with the prefix are served by
// the interface under the native base path.
#pragma once

#include <string>

#include "FileIO/IODirectInterface.h"
#include "Kernel/ref_ptr.h"

// Lower-cased, then blanks, tabs, CR and LF removed at both ends.
std::string normalizePathKey(const std::string& text);

class IOInterfaceMappingDesc {
public:
    IOInterfaceMappingDesc();
    IOInterfaceMappingDesc(const std::string& prefix, const std::string& nativePath,
                           ref_ptr<IODirectInterface> ioInterface, char separator);

    std::string prefix_;
    std::string nativePath_;
    // The interface's full form of nativePath_, normalised; empty without an interface.
    std::string fullNativePath_;
    ref_ptr<IODirectInterface> interface_;
    // When not 0, every '\' and '/' of a resolved native path becomes this.
    char separator_;
};
